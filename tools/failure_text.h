// What a failed write of an output did to the file, said one way by every
// command: the kit's result, and the way it wrote (a new file, or over the
// old one in place, or into a stream).
#pragma once

#include <cstdint>
#include <string>

#include "tolvan_host.h"

// Why tolvan_save_replace (or tolvan_save into a stream, way NOT_FILE)
// failed with code, and what became of the output file.
std::string save_failure_text(uint8_t code, TolvanSaveWay way);

// Why tolvan_bmp_file_write failed with the errno value cause, and what
// became of the output file.
std::string bmp_write_failure_text(int cause, TolvanSaveWay way);
