// tolvan thumb: exact-fit thumbnails of many JPEG files, turned upright by
// their EXIF orientation, written as DIR/NAME.jpg (through JpegSave) or
// DIR/NAME.bmp, by the kit's tolvan_thumbnail over N threads, their colours
// turned into sRGB from the file's colour profile (colour_profile.h).
#include <string>

#include "batch.h"
#include "batch_commands.h"
#include "colour_profile.h"
#include "commands.h"
#include "failure_text.h"
#include "file_io.h"
#include "printable_text.h"
#include "report.h"

namespace {

std::string describe(const BatchItem &item, const TolvanThumbInfo &info, const BatchRequest &request)
{
    std::string text = item.output + ": " + std::to_string(info.width) + "x" + std::to_string(info.height) +
                       (request.bmp ? " BMP" : " JPEG") + " of " + std::to_string(file_size(item.output)) + " bytes, from " +
                       std::to_string(info.frame.width) + "x" + std::to_string(info.frame.height);
    if (info.loaded.scale_denom != 0) {
        text += " loaded at " + std::to_string(info.loaded.scale_num) + "/" + std::to_string(info.loaded.scale_denom);
    }
    if ((request.flags & TOLVAN_THUMB_CROP) != 0 && request.width != 0 && request.height != 0) {
        text += ", its centre cut out to fill the box";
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
                                    request.flags, &info);
    outcome.messages = batch_take_messages();
    outcome.warned = !outcome.messages.empty();
    if (code != TOLVAN_OK) {
        outcome.error = item.input + ": no thumbnail, code " + std::to_string(code) + ": " +
                        tolvan_load_result_text(code);
        return outcome;
    }
    std::string colours = colours_to_srgb(item.input, &thumb);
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
    outcome.report = describe(item, info, request) + colours;
    return outcome;
}

} // namespace

int run_thumb(const TolvanModule &module, const BatchRequest &asked)
{
    BatchRequest request = asked;
    if (is_name_pattern(request.folder)) {
        // The pattern's extension says the format, as vipsthumbnail's does.
        std::string extension = pattern_extension(request.folder);
        std::string problem;
        if (request.folder.find('[') != std::string::npos) {
            problem = "-o " + printable_text(request.folder) + ": options in [] are not offered (JPEG quality is "
                      "the library's default, 75)";
        } else if (extension != "jpg" && extension != "jpeg" && extension != "bmp") {
            problem = "-o " + printable_text(request.folder) + ": a name pattern ends in .jpg, .jpeg or .bmp, "
                      "the formats offered";
        } else if (request.has_format && request.bmp != (extension == "bmp")) {
            problem = "-o " + printable_text(request.folder) + " and --format disagree on the format";
        }
        if (!problem.empty()) {
            report_error(problem);
            return EXIT_BAD_USAGE;
        }
        request.bmp = extension == "bmp";
    }
    return run_planned_batch(module, "thumb", request, request.bmp ? "bmp" : "jpg",
                             [&request](const TolvanModule &m, const BatchItem &item) {
                                 return make_thumbnail(m, request, item);
                             });
}

const char *batch_help_text()
{
    return "  thumb Thumbnails of IN.jpg... (any number of files): each fits --size\n"
           "        exactly, keeping its shape (one side equal to the size), or with\n"
           "        --crop fills it, its centre cut out; turned upright by its EXIF\n"
           "        orientation. Each is the area average of JpegLoad's 256-colour\n"
           "        picture at the smallest n/8 at least twice the thumbnail on each\n"
           "        side (--fast: once; --finest: four times, closest to the photo\n"
           "        and slowest). Written to DIR/NAME.jpg (24-bit, through JpegSave, at\n"
           "        the JPEG library's default quality, 75, which no option changes)\n"
           "        or with --format bmp DIR/NAME.bmp; NAME is the input's name\n"
           "        without folder and extension.\n"
           "  load --max WxH -o DIR IN.jpg...\n"
           "        With -o every file named is an input, and each picture goes to\n"
           "        DIR/NAME.bmp, fitted as load does.\n"
           "\n"
           "Many files (thumb, load -o):\n"
           "  -o DIR         the output folder (made, however deep, when missing;\n"
           "                 default: the current folder, for thumb)\n"
           "  -o PATTERN     a name with %s, as vipsthumbnail's: each %s becomes NAME,\n"
           "                 e.g. -o 'out/%s_tn.jpg'; its extension (.jpg, .jpeg, .bmp)\n"
           "                 says the format; a relative one starts from the current\n"
           "                 folder (vipsthumbnail's, from the input's)\n"
           "  -s, --size S   thumb only: the box: N (N x N), WxH, Wx or xH (the other\n"
           "                 side free; 0 also means free); default 200x200\n"
           "  --crop         thumb only: fill the box exactly, cutting the centre out\n"
           "                 (vipsthumbnail's --smartcrop centre, also taken)\n"
           "  --no-rotate    thumb only: leave each picture as stored, not upright\n"
           "  --no-enlarge   thumb only: a picture smaller than the box keeps its own\n"
           "                 size (by default it is enlarged to fit the box)\n"
           "  --finest       thumb only: average n/8 at least four times the size\n"
           "                 (closest to the photo; about a third slower)\n"
           "  --fast         thumb only: average the smallest n/8 at least the size\n"
           "  --format FMT   thumb only: jpg (default) or bmp\n"
           "  -j N           N files at a time (at most 1024), in threads over the one\n"
           "                 loaded module (default: one per core this process may use)\n"
           "  Other options of vipsthumbnail (--linear, -e, -i, --intent, [Q=N]...)\n"
           "  are refused, saying why.\n"
           "  Outputs that would collide (one NAME from two folders; ignoring case on\n"
           "  Windows) or be one of the inputs are refused before any work (status 2).\n"
           "  Existing outputs are replaced only once the new one is complete. stderr\n"
           "  shows a progress bar when it is a terminal, else one line per file;\n"
           "  -q shows only errors. Each failed file is told and counted, the others\n"
           "  are still made; a summary line ends the run. Exit status: 0 when every\n"
           "  file worked, 1 when any failed, 3 with --strict when the library warned.\n"
           "\n";
}
