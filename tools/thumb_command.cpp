// tolvan thumb: exact-fit thumbnails of many JPEG files, turned upright by
// their EXIF orientation, written as DIR/NAME.jpg (through JpegSave) or
// DIR/NAME.bmp, by the kit's tolvan_thumbnail over N threads.
#include <string>

#include "batch.h"
#include "batch_commands.h"
#include "failure_text.h"
#include "file_io.h"

namespace {

std::string describe(const BatchItem &item, const TolvanThumbInfo &info, bool bmp)
{
    std::string text = item.output + ": " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                       (bmp ? " BMP" : " JPEG") + " of " + std::to_string(file_size(item.output)) + " bytes, from " +
                       std::to_string(info.frame.width) + "x" + std::to_string(info.frame.height);
    if (info.loaded.scale_denom != 0) {
        text += " loaded at " + std::to_string(info.loaded.scale_num) + "/" + std::to_string(info.loaded.scale_denom);
    }
    if (info.orientation > 1) {
        text += ", turned by EXIF orientation " + std::to_string(info.orientation);
    }
    return text;
}

ItemOutcome make_thumbnail(const TolvanModule &module, const BatchRequest &request, const BatchItem &item)
{
    ItemOutcome outcome;
    const HostServices *host = batch_host_services();
    HostVar thumb = {nullptr, 0};
    TolvanThumbInfo info;
    batch_begin_messages(item.input);
    uint8_t code = tolvan_thumbnail(&module, host, item.input.c_str(), &thumb, request.width, request.height,
                                    request.enlarge ? 0u : TOLVAN_THUMB_NO_ENLARGE, &info);
    outcome.messages = batch_take_messages();
    outcome.warned = !outcome.messages.empty();
    if (code != TOLVAN_OK) {
        outcome.error = item.input + ": no thumbnail, code " + std::to_string(code) + ": " +
                        tolvan_load_result_text(code);
        return outcome;
    }
    std::string error;
    if (request.bmp) {
        outcome.ok = write_bmp_output(item.output, &thumb, &error);
    } else {
        batch_begin_messages(item.output);
        TolvanSaveWay way;
        code = tolvan_save_replace(&module, host, item.output.c_str(), &thumb, &way);
        outcome.messages += batch_take_messages();
        outcome.ok = code == TOLVAN_OK;
        error = item.output + ": JpegSave failed with code " + std::to_string(code) + ": " +
                save_failure_text(code, way);
    }
    host->release(thumb.data, thumb.length);
    if (!outcome.ok) {
        outcome.error = error;
        return outcome;
    }
    outcome.report = describe(item, info, request.bmp);
    return outcome;
}

} // namespace

int run_thumb(const TolvanModule &module, const BatchRequest &request)
{
    return run_planned_batch(module, "thumb", request, request.bmp ? "bmp" : "jpg",
                             [&request](const TolvanModule &m, const BatchItem &item) {
                                 return make_thumbnail(m, request, item);
                             });
}

const char *batch_help_text()
{
    return "  thumb Thumbnails of IN.jpg... (any number of files): each fits --size WxH\n"
           "        exactly, keeping its shape (one side equal to the size; default\n"
           "        200x200, 0 for W or H means no limit that way), turned upright by\n"
           "        its EXIF orientation, resampled with an area-averaging filter from\n"
           "        JpegLoad's picture at the smallest n/8 still at least that size\n"
           "        (so its colours are the module's 256). Written to DIR/NAME.jpg\n"
           "        (24-bit, through JpegSave) or with --format bmp DIR/NAME.bmp;\n"
           "        NAME is the input's name without folder and extension.\n"
           "  load --max WxH -o DIR IN.jpg...\n"
           "        With -o every file named is an input, and each picture goes to\n"
           "        DIR/NAME.bmp, fitted as load does.\n"
           "\n"
           "Many files (thumb, load -o):\n"
           "  -o DIR         the output folder (made when missing; default: the current\n"
           "                 folder, for thumb)\n"
           "  --size WxH     thumb only: the box each thumbnail fits (default 200x200)\n"
           "  --no-enlarge   thumb only: a picture smaller than the box keeps its own\n"
           "                 size (by default it is enlarged to fit the box)\n"
           "  --format FMT   thumb only: jpg (default) or bmp\n"
           "  -j N           N files at a time (at most 1024), in threads over the one\n"
           "                 loaded module (default: one per core this process may use)\n"
           "  Outputs that would collide (one NAME from two folders; ignoring case on\n"
           "  Windows) or be one of the inputs are refused before any work (status 2).\n"
           "  Existing outputs are replaced only once the new one is complete. stderr\n"
           "  shows a progress bar when it is a terminal, else one line per file;\n"
           "  -q shows only errors. Each failed file is told and counted, the others\n"
           "  are still made; a summary line ends the run. Exit status: 0 when every\n"
           "  file worked, 1 when any failed, 3 with --strict when the library warned.\n"
           "\n";
}
