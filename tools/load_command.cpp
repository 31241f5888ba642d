// tolvan load: JpegLoad into a host variable, then the variable's content
// written unchanged as a BMP file (the block is already a BMP file image).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bmp_file.h"
#include "commands.h"
#include "file_io.h"
#include "host_services.h"
#include "jpeg_frame.h"
#include "result_text.h"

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

std::string describe_picture(const LoadRequest &request, const HostVar *picture, const BmpFacts &facts)
{
    std::string text = request.output + ": " + std::to_string(facts.width) + "x" + std::to_string(facts.height) +
                       ", " + std::to_string(facts.bits_per_pixel) + "-bit, " +
                       std::to_string(count_colours_used(picture)) + " colours used";
    uint32_t stored_width = 0;
    uint32_t stored_height = 0;
    if (facts.height > 0 && read_jpeg_frame_size(request.input, &stored_width, &stored_height)) {
        uint32_t n = scale_eighths(stored_width, stored_height, facts.width, static_cast<uint32_t>(facts.height));
        if (n != 0) {
            text += ", scale " + std::to_string(n) + "/8";
        }
        text += " of " + std::to_string(stored_width) + "x" + std::to_string(stored_height);
    }
    return text;
}

} // namespace

int run_load(const TolvanModule &module, const LoadRequest &request)
{
    if (!name_fits_module(request.input)) {
        return EXIT_TOOL_FAILURE;
    }
    set_message_label(request.input);
    HostVar name = {const_cast<char *>(request.input.c_str()), static_cast<uint32_t>(request.input.size())};
    HostVar picture = {nullptr, 0};
    uint32_t max_width = request.max_width;
    uint32_t max_height = request.max_height;
    uint8_t code = module.load(4, tool_host_services(), ARG_TAG_STRING_REF, reinterpret_cast<TolvanValue>(&name),
                               ARG_TAG_STRING_REF, reinterpret_cast<TolvanValue>(&picture), ARG_TAG_UINT_REF,
                               reinterpret_cast<TolvanValue>(&max_width), ARG_TAG_UINT_REF,
                               reinterpret_cast<TolvanValue>(&max_height));
    if (code != TOLVAN_OK) {
        std::string detail = code == TOLVAN_ERR_FILE ? open_failure_reason(request.input) : "";
        report_error(request.input + ": JpegLoad failed with code " + std::to_string(code) + ": " +
                     result_meaning(ModuleCall::load, code) + detail);
        return code;
    }
    BmpFacts facts;
    if (!read_bmp_facts(&picture, &facts)) {
        report_error(request.input + ": JpegLoad reported success but handed over no BMP picture");
        release_host_variable(&picture);
        return EXIT_TOOL_FAILURE;
    }
    std::string error;
    bool written = write_host_to_file(request.output, &picture, &error);
    std::string report = written ? describe_picture(request, &picture, facts) : "";
    release_host_variable(&picture);
    if (!written) {
        report_error(error);
        return EXIT_TOOL_FAILURE;
    }
    std::printf("tolvan: %s\n", report.c_str());
    return 0;
}
