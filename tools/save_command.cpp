// tolvan save: a BMP file read into a host variable, as a host holds a
// picture, then JpegSave. A biSizeImage of 0 is filled in first (see
// fill_in_image_size); the module's own rules stay exact.
#include <cstdio>

#include "bmp_file.h"
#include "commands.h"
#include "file_io.h"
#include "host_services.h"
#include "result_text.h"

namespace {

std::string fill_in_note(uint32_t filled)
{
    return "biSizeImage was 0, filled in as " + std::to_string(filled) + " (stride x height) before the call";
}

} // namespace

int run_save(const TolvanModule &module, const SaveRequest &request)
{
    if (!name_fits_module(request.output)) {
        return EXIT_TOOL_FAILURE;
    }
    HostVar picture = {nullptr, 0};
    std::string error;
    if (!read_file_to_host(request.input, &picture, &error)) {
        report_error(error);
        return EXIT_TOOL_FAILURE;
    }
    uint32_t filled = fill_in_image_size(&picture);
    BmpFacts facts;
    bool known = read_bmp_facts(&picture, &facts);

    set_message_label(request.output);
    HostVar name = {const_cast<char *>(request.output.c_str()), static_cast<uint32_t>(request.output.size())};
    uint8_t code = module.save(2, tool_host_services(), ARG_TAG_STRING_REF, reinterpret_cast<TolvanValue>(&name),
                               ARG_TAG_STRING_REF, reinterpret_cast<TolvanValue>(&picture));
    release_host_variable(&picture);
    if (code != TOLVAN_OK) {
        report_error(request.output + ": JpegSave of " + request.input + " failed with code " +
                     std::to_string(code) + ": " + result_meaning(ModuleCall::save, code));
        if (filled != 0) {
            report_error("note: " + request.input + ": " + fill_in_note(filled));
        }
        return code;
    }
    std::string report = request.output + ": ";
    if (known) {
        report += std::to_string(facts.width) + "x" + std::to_string(facts.height) + ", ";
    }
    report += std::to_string(file_size(request.output)) + " bytes, from ";
    if (known) {
        report += std::to_string(facts.bits_per_pixel) + "-bit ";
    }
    report += request.input;
    if (filled != 0) {
        report += "; " + fill_in_note(filled);
    }
    std::printf("tolvan: %s\n", report.c_str());
    return 0;
}
