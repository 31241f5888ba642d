// Many files in one run: the outputs planned (and refused when two would
// collide or one would overwrite an input) before any work, then the files
// shared out to N threads over the one loaded module, each file's outcome
// told as it is done (progress.h), a summary line at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolvan_host.h"

struct BatchItem {
    std::string input;
    std::string output;
};

// What came of one file: ok, or error saying why; report is the success
// line; messages are the library's own, already labelled.
struct ItemOutcome {
    bool ok = false;
    bool warned = false;  // the library printed something on a success
    std::string report;
    std::string error;
    std::string messages;
};

using ItemWork = std::function<ItemOutcome(const TolvanModule &module, const BatchItem &item)>;

struct BatchSettings {
    std::string command;  // "thumb", "load": names the summary
    unsigned jobs = 0;    // 0: one per core this process may run on
    bool quiet = false;   // no progress, no per-file lines, no summary when all worked
    bool strict = false;  // a file on which the library warned counts as failed (exit 3)
};

// Whether an -o value is a name pattern (holds %s) rather than a folder.
bool is_name_pattern(const std::string &output);

// The extension of a name pattern's file name, lower case, without its dot
// ("" when it has none).
std::string pattern_extension(const std::string &pattern);

// Plans the output of each input, NAME being the input's file name without
// folder and extension: DIR/NAME.EXTENSION (joined with the platform's
// separator), or for a name pattern the pattern with each %s turned into
// NAME, as vipsthumbnail's -o takes it (but from the current folder, not
// the input's). Every folder an output goes into is made, however deep.
// Returns "" or the problem: no input, "-" among them, two inputs giving
// one output (ignoring case on Windows), an output that is one of the
// inputs, or a folder that is none and cannot be made.
std::string plan_batch(const std::vector<std::string> &inputs, const std::string &folder,
                       const std::string &extension, std::vector<BatchItem> *items);

// Runs work on every item; returns the exit status: 0 when every file
// worked, 1 when one or more failed, 3 under strict when all worked but
// the library warned on some.
int run_batch(const TolvanModule &module, const std::vector<BatchItem> &items, const BatchSettings &settings,
              const ItemWork &work);

struct BatchRequest;

// A batch command's whole run: plans the request's inputs into its folder
// with the extension, refuses a problem of the plan (told, exit status 2)
// before any work, else runs work on every item with the request's
// settings, the summary naming command. An input that cannot be one
// (input_problem) fails without reaching work.
int run_planned_batch(const TolvanModule &module, const char *command, const BatchRequest &request,
                      const std::string &extension, const ItemWork &work);

// The host table the work gives the module: the kit's heap, and a print
// that keeps the messages of the calling thread's current file, each line
// labelled "tolvan: LABEL: ".
const HostServices *batch_host_services();
void batch_begin_messages(const std::string &label);
std::string batch_take_messages();

// Why path cannot be one of a batch's inputs ("" when it can): missing,
// unreadable, a folder, or not a regular file (the batch commands read each
// input more than once, which a pipe or device would not allow).
std::string input_problem(const std::string &path);

// Writes a picture block as the BMP file path the kit's save-and-replace
// way (an old file is kept when writing fails); error says why not.
bool write_bmp_output(const std::string &path, const HostVar *picture, std::string *error);
