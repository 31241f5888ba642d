// tolvan load -o DIR: the load command over many files, each picture
// written unchanged as DIR/NAME.bmp, the files shared out to N threads.
#include <string>

#include "batch.h"
#include "batch_commands.h"
#include "commands.h"
#include "colours_used.h"
#include "file_io.h"
#include "printable_text.h"
#include "report.h"

namespace {

std::string describe(const BatchItem &item, const HostVar &picture, const TolvanLoadSize *size,
                     const TolvanJpegFrame &frame, uint32_t max_width, uint32_t max_height)
{
    std::string text = item.output + ": " + std::to_string(tolvan_picture_width(&picture)) + "x" +
                       std::to_string(tolvan_picture_height(&picture)) + ", " +
                       std::to_string(tolvan_picture_bits(&picture)) + "-bit, " +
                       std::to_string(count_colours_used(&picture)) + " colours used";
    if (size != nullptr) {
        text += ", scale " + std::to_string(size->scale_num) + "/" + std::to_string(size->scale_denom) + " of " +
                std::to_string(frame.width) + "x" + std::to_string(frame.height);
    }
    return text + larger_than_asked(tolvan_picture_width(&picture), tolvan_picture_height(&picture), max_width,
                                    max_height);
}

ItemOutcome load_one(const TolvanModule &module, const BatchRequest &request, const BatchItem &item)
{
    ItemOutcome outcome;
    HostVar picture = {nullptr, 0};
    batch_begin_messages(item.input);
    uint8_t code = tolvan_load(&module, batch_host_services(), item.input.c_str(), &picture, request.width,
                               request.height);
    outcome.messages = batch_take_messages();
    outcome.warned = !outcome.messages.empty();
    if (code != TOLVAN_OK) {
        outcome.error = item.input + ": JpegLoad failed with code " + std::to_string(code) + ": " +
                        tolvan_load_result_text(code);
        return outcome;
    }
    std::string error;
    outcome.ok = write_bmp_output(item.output, &picture, &error);
    // The report line is shown only without --quiet; counting its colours
    // reads the whole picture, so a quiet batch leaves it out.
    if (outcome.ok && !request.quiet) {
        TolvanJpegFrame frame;
        TolvanLoadSize size;
        bool known = tolvan_jpeg_frame_read(item.input.c_str(), &frame) &&
                     tolvan_load_size(&frame, request.width, request.height, &size) &&
                     size.width == tolvan_picture_width(&picture) && size.height == tolvan_picture_height(&picture);
        outcome.report = describe(item, picture, known ? &size : nullptr, frame, request.width, request.height);
    } else if (!outcome.ok) {
        outcome.error = error;
    }
    release_host_variable(&picture);
    return outcome;
}

} // namespace

int run_load_batch(const TolvanModule &module, const BatchRequest &request)
{
    if (is_name_pattern(request.folder) && pattern_extension(request.folder) != "bmp") {
        report_error("-o " + printable_text(request.folder) + ": load writes BMP pictures; a name pattern ends "
                     "in .bmp");
        return EXIT_BAD_USAGE;
    }
    return run_planned_batch(module, "load", request, "bmp", [&request](const TolvanModule &m, const BatchItem &item) {
        return load_one(m, request, item);
    });
}
