// tolvan save: a BMP file read into a host variable, as a host holds a
// picture, then JpegSave. A biSizeImage of 0 is filled in first (see
// the kit's tolvan_picture_fill_size_image); the module's own rules stay
// exact. A rejected picture is explained by the kit's rule check, and a
// failed save leaves an existing output file as it was.
#include <cstdio>

#include "commands.h"
#include "failure_text.h"
#include "file_checks.h"
#include "file_io.h"
#include "host_services.h"
#include "report.h"
#include "std_streams.h"

namespace {

std::string fill_in_note(uint32_t filled)
{
    return "biSizeImage was 0, filled in as " + std::to_string(filled) + " (stride x height) before the call";
}

} // namespace

int run_save(const TolvanModule &module, const SaveRequest &request, std::string *report)
{
    if (!name_fits_module(request.output_path) || refused_folder_input(request.input, request.input_path)) {
        return EXIT_TOOL_FAILURE;
    }
    HostVar picture = {nullptr, 0};
    std::string error;
    if (!read_file_to_host(request.input_path, &picture, &error)) {
        report_error(error);
        return EXIT_TOOL_FAILURE;
    }
    uint32_t filled = tolvan_picture_fill_size_image(&picture);
    bool known = picture.length >= TOLVAN_BMP_HEADERS_SIZE;
    uint32_t width = tolvan_picture_width(&picture);
    uint32_t height = tolvan_picture_height(&picture);
    uint32_t bits = tolvan_picture_bits(&picture);
    TolvanPictureRule broken = tolvan_picture_check(&picture);

    set_message_label(request.output);
    // A failed save keeps the old file: the kit saves to a new file and
    // moves it over the output only on success (or, where it must write in
    // place, copies the complete file over it).
    // The private file standing in for standard output has nothing to keep
    // and is held open by the kit (Windows lets nothing move over it): it
    // is written in place.
    TolvanSaveWay way = TOLVAN_SAVE_IN_PLACE_NOT_FILE;
    const char *name = request.output_path.c_str();
    uint8_t code = is_standard_stream(request.output) ? tolvan_save(&module, tool_host_services(), name, &picture)
                                                      : tolvan_save_replace(&module, tool_host_services(), name,
                                                                            &picture, &way);
    release_host_variable(&picture);
    if (code != TOLVAN_OK) {
        report_error(request.output + ": JpegSave of " + request.input + " failed with code " +
                     std::to_string(code) + ": " + save_failure_text(code, way));
        if (code == TOLVAN_SAVE_REJECTED && broken != TOLVAN_PICTURE_ACCEPTED) {
            report_error("note: " + request.input + ": " + tolvan_picture_rule_text(broken) + " (rule " +
                         tolvan_picture_rule_name(broken) + ")");
        }
        if (filled != 0) {
            report_error("note: " + request.input + ": " + fill_in_note(filled));
        }
        return code;
    }
    if (!reports_wanted()) {
        return 0;
    }
    *report = request.output + ": ";
    if (known) {
        *report += std::to_string(width) + "x" + std::to_string(height) + ", ";
    }
    *report += std::to_string(file_size(request.output_path)) + " bytes, from ";
    if (known) {
        *report += std::to_string(bits) + "-bit ";
    }
    *report += request.input;
    if (filled != 0) {
        *report += "; " + fill_in_note(filled);
    }
    return 0;
}
