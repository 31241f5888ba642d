// tolvan load: JpegLoad into a host variable, then the variable's content
// written unchanged as a BMP file (the block is already a BMP file image),
// through the kit's save-and-replace way: a new file moved over the old
// one when complete, so a full disk or a file-size limit keeps the old one.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "colours_used.h"
#include "commands.h"
#include "failure_text.h"
#include "file_io.h"
#include "host_services.h"
#include "file_checks.h"
#include "input_frame.h"
#include "report.h"
#include "std_streams.h"

namespace {

// Why the module could not open the input, as the system tells this host.
std::string open_failure_reason(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        std::fclose(file);
        return "";
    }
    return std::string(" (") + std::strerror(errno) + ")";
}

bool is_bmp_picture(const HostVar *picture)
{
    const char *block = static_cast<const char *>(picture->data);
    return block != nullptr && picture->length >= TOLVAN_BMP_HEADERS_SIZE && block[0] == 'B' && block[1] == 'M';
}

uint64_t scaled(uint64_t size, uint64_t n, uint64_t block_size)
{
    return (size * n + block_size - 1) / block_size;
}

// The n of the scale n/B (16 down to 1) that turns a stored size into a
// decoded size, rounding up as the decoder does; the largest n when several
// give the same size (the one a fit by the largest n chooses), 0 when none.
uint32_t scale_numerator(const TolvanJpegFrame &frame, uint32_t decoded_width, uint32_t decoded_height)
{
    for (uint32_t n = 16; n >= 1; --n) {
        if (scaled(frame.width, n, frame.block_size) == decoded_width &&
            scaled(frame.height, n, frame.block_size) == decoded_height) {
            return n;
        }
    }
    return 0;
}

std::string describe_picture(const LoadRequest &request, const HostVar *picture)
{
    uint32_t width = tolvan_picture_width(picture);
    uint32_t height = tolvan_picture_height(picture);
    std::string text = request.output + ": " + std::to_string(width) + "x" + std::to_string(height) + ", " +
                       std::to_string(tolvan_picture_bits(picture)) + "-bit, " +
                       std::to_string(count_colours_used(picture)) + " colours used";
    TolvanJpegFrame frame;
    if (read_frame_of_regular_file(request.input_path, &frame)) {
        uint32_t n = frame.block_size != 0 ? scale_numerator(frame, width, height) : 0;
        if (n != 0) {
            text += ", scale " + std::to_string(n) + "/" + std::to_string(frame.block_size);
        }
        text += " of " + std::to_string(frame.width) + "x" + std::to_string(frame.height);
    }
    return text + larger_than_asked(width, height, request.max_width, request.max_height);
}

bool write_bmp_file(const LoadRequest &request, const HostVar *picture, std::string *error)
{
    TolvanSaveWay way = TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE;
    int cause = 0;
    if (tolvan_bmp_file_write(request.output_path.c_str(), picture, &way, &cause)) {
        return true;
    }
    *error = "cannot write " + request.output + ": " + bmp_write_failure_text(cause, way);
    return false;
}

} // namespace

int run_load(const TolvanModule &module, const LoadRequest &request, std::string *report)
{
    if (!name_fits_module(request.input_path) || refused_folder_input(request.input, request.input_path)) {
        return EXIT_TOOL_FAILURE;
    }
    set_message_label(request.input);
    HostVar picture = {nullptr, 0};
    uint8_t code = tolvan_load(&module, tool_host_services(), request.input_path.c_str(), &picture, request.max_width,
                               request.max_height);
    if (code != TOLVAN_OK) {
        std::string detail = code == TOLVAN_LOAD_CANNOT_OPEN ? open_failure_reason(request.input_path) : "";
        report_error(request.input + ": JpegLoad failed with code " + std::to_string(code) + ": " +
                     tolvan_load_result_text(code) + detail);
        return code;
    }
    if (!is_bmp_picture(&picture)) {
        report_error(request.input + ": JpegLoad reported success but handed over no BMP picture");
        release_host_variable(&picture);
        return EXIT_TOOL_FAILURE;
    }
    std::string error;
    bool written = is_standard_stream(request.output_path)
                       ? write_to_standard_output(picture.data, picture.length, &error)
                       : write_bmp_file(request, &picture, &error);
    if (written && reports_wanted()) {
        *report = describe_picture(request, &picture);
    }
    release_host_variable(&picture);
    if (!written) {
        report_error(error);
        return EXIT_TOOL_FAILURE;
    }
    return 0;
}
