// Many files in one run; see batch.h.
#include "batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

#include "batch_commands.h"
#include "commands.h"
#include "failure_text.h"
#include "file_checks.h"
#include "printable_text.h"
#include "progress.h"
#include "report.h"

namespace {

// The messages of the file the calling thread works on.
thread_local std::string thread_messages;
// Goes in front of every line batch_print stores. Like the text and the line-start flag it is
// thread_local, so workers can print at the same moment without a lock and without mixing the
// lines of two files.
thread_local std::string thread_label;
thread_local bool thread_at_line_start = true;

// Cuts the text into labelled lines as it stores it, and a line may arrive over several calls,
// since the flag remembers whether one is open. With the label a.jpg, "one\r\ntwo" is kept as
// "tolvan: a.jpg: one", a line end, then "tolvan: a.jpg: two" with its line still open.
void TOLVAN_CALL batch_print(const char *text)
{
    for (const char *p = text; *p != '\0'; ++p) {
        if (p[0] == '\r' && p[1] == '\n') {
            continue;  // the '\n' that follows ends the line
        }
        if (thread_at_line_start) {
            // The label passes through printable_text here, so batch_begin_messages takes the raw
            // name.
            thread_messages += "tolvan: " + printable_text(thread_label) + ": ";
            thread_at_line_start = false;
        }
        thread_messages += *p;
        thread_at_line_start = *p == '\n';
    }
}

// One constant table serves all workers, because batch_print finds the current file through
// thread_local state and not through anything stored here.
const HostServices batch_services = {nullptr, nullptr, tolvan_heap_allocate, tolvan_heap_release, batch_print};

bool is_separator(char c)
{
#ifdef _WIN32
    // The colon counts too, so C:a.jpg has the stem a and a folder given as C: gets no slash added
    // after it.
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// The input's file name without its folder and its last extension.
std::string stem_of(const std::string &path)
{
    // The folder is cut off before the extension is looked for, so a dot in a folder name does no
    // harm: x.d/file gives file. Only the last extension goes: a.b.jpg gives a.b.
    size_t start = path.size();
    while (start > 0 && !is_separator(path[start - 1])) {
        --start;
    }
    std::string name = path.substr(start);
    size_t dot = name.rfind('.');
    // A dot in first place begins the name and not an extension, so .photo stays whole instead of
    // becoming empty.
    if (dot != std::string::npos && dot != 0) {
        name.erase(dot);
    }
    return name;
}

// The key two outputs collide on: the name itself, or on Windows, whose
// file names ignore case, its lower-case form.
std::string collision_key(const std::string &path)
{
    std::string key = path;
#ifdef _WIN32
    for (char &c : key) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char above 127 can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '/') {
            c = '\\';
        }
    }
#endif
    return key;
}

bool make_folder(const std::string &path)
{
#ifdef _WIN32
    return _mkdir(path.c_str()) == 0 || (errno == EEXIST && is_folder(path));
#else
    return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(path));
#endif
}

// Makes the folder and every missing folder above it.
bool make_folders(const std::string &path)
{
    if (path.empty() || is_folder(path)) {
        return true;
    }
    for (size_t at = 1; at < path.size(); ++at) {
        // A drive's root ("C:\") is no folder to make.
        if (is_separator(path[at]) && !is_separator(path[at - 1]) && path[at - 1] != ':') {
            std::string above = path.substr(0, at);
            if (!is_folder(above) && !make_folder(above)) {
                return false;
            }
        }
    }
    return make_folder(path);
}

// The folder part of a path ("" when it has none).
std::string folder_part(const std::string &path)
{
    size_t end = path.size();
    while (end > 0 && !is_separator(path[end - 1])) {
        --end;
    }
    while (end > 1 && is_separator(path[end - 1]) && !is_separator(path[end - 2]) && path[end - 2] != ':') {
        --end;
    }
    return path.substr(0, end);
}

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

unsigned cores_available()
{
#if defined(__linux__)
    cpu_set_t set;
    // The affinity mask counts the cores this process may use: on a 16-core machine, a process
    // confined to two gets 2. If the call fails, the general count below is used.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may answer 0 when it cannot tell, and run_batch needs at least one job.
    return cores != 0 ? cores : 1;
}

} // namespace

const HostServices *batch_host_services()
{
    return &batch_services;
}

// Call this on the thread that will do the work, before the module can print for the file. It
// drops whatever the thread still held from an earlier file.
void batch_begin_messages(const std::string &label)
{
    thread_messages.clear();
    thread_label = label;
    thread_at_line_start = true;
}

std::string batch_take_messages()
{
    // Closes a line the library left open, so that the verdict run_batch appends starts on a line
    // of its own. With nothing printed the flag is still true and the result is empty.
    if (!thread_at_line_start) {
        thread_messages += '\n';
        thread_at_line_start = true;
    }
    std::string taken;
    taken.swap(thread_messages);
    return taken;
}

std::string input_problem(const std::string &path)
{
    struct stat facts;
    if (stat(path.c_str(), &facts) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(facts.st_mode)) {
        return "a folder, not a file";
    }
    if (!S_ISREG(facts.st_mode)) {
        return "not a regular file (a pipe or device cannot be read more than once)";
    }
    return "";
}

bool is_name_pattern(const std::string &output)
{
    return output.find("%s") != std::string::npos;
}

std::string pattern_extension(const std::string &pattern)
{
    std::string name = pattern.substr(folder_part(pattern).size());
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return "";
    }
    std::string extension = name.substr(dot + 1);
    for (char &c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

std::string plan_batch(const std::vector<std::string> &inputs, const std::string &folder,
                       const std::string &extension, std::vector<BatchItem> *items)
{
    items->clear();
    if (inputs.empty()) {
        return "no input files given";
    }
    bool pattern = is_name_pattern(folder);
    if (!pattern && !make_folders(folder)) {
        return "the output folder " + printable_text(folder) + " is not a folder and cannot be made";
    }
    std::string prefix = folder;
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    if (!prefix.empty() && !is_separator(prefix.back())) {
        prefix += separator;
    }
    std::map<std::string, size_t> planned;  // collision key -> input index
    std::vector<FileIdentity> input_files;  // an output that is an input would replace it
    for (const std::string &input : inputs) {
        if (input == "-") {
            return "standard input (-) cannot be one of many files";
        }
        input_files.push_back(identity_of_file(input));
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        BatchItem item{inputs[i], pattern ? replace_all(folder, "%s", stem_of(inputs[i]))
                                          : prefix + stem_of(inputs[i]) + "." + extension};
        auto [at, added] = planned.emplace(collision_key(item.output), i);
        if (!added) {
            return "both " + printable_text(inputs[at->second]) + " and " + printable_text(inputs[i]) +
                   " would be written to " + printable_text(item.output) + "; nothing was done";
        }
        FileIdentity output_file = identity_of_file(item.output);
        for (size_t j = 0; j < inputs.size(); ++j) {
            if (same_file(output_file, input_files[j])) {
                return printable_text(item.output) + " (from " + printable_text(inputs[i]) + ") is the input " +
                       printable_text(inputs[j]) + "; give another folder with -o; nothing was done";
            }
        }
        items->push_back(item);
    }
    // A pattern's folders, once the plan stands.
    for (const BatchItem &item : *items) {
        std::string into = pattern ? folder_part(item.output) : "";
        if (!into.empty() && !make_folders(into)) {
            return "the output folder " + printable_text(into) + " (of " + printable_text(item.output) +
                   ") is not a folder and cannot be made";
        }
    }
    return "";
}

int run_batch(const TolvanModule &module, const std::vector<BatchItem> &items, const BatchSettings &settings,
              const ItemWork &work)
{
    unsigned jobs = settings.jobs != 0 ? settings.jobs : cores_available();
    jobs = static_cast<unsigned>(std::min<size_t>(jobs, items.size()));
    Progress progress;
    std::mutex progress_lock;
    std::atomic<size_t> next{0};
    size_t made = 0, failed = 0, warned = 0;
    progress_start(&progress, progress_style_for_stderr(settings.quiet), items.size());

    auto worker = [&]() {
        for (size_t i = next++; i < items.size(); i = next++) {
            ItemOutcome outcome = work(module, items[i]);
            bool ok = outcome.ok && !(settings.strict && outcome.warned);
            // Each line escaped here, as report_error escapes the single
            // commands' lines: a file name cannot start a line of its own.
            std::string text = outcome.messages;
            if (!outcome.ok) {
                text += "tolvan: " + printable_text(outcome.error) + "\n";
            } else if (!ok) {
                text += "tolvan: " + printable_text(items[i].input + ": --strict: the JPEG library printed a warning") +
                        "\n";
            } else if (progress.style == ProgressStyle::Lines) {
                text += "tolvan: " + printable_text(outcome.report) + "\n";
            }
            std::lock_guard<std::mutex> hold(progress_lock);
            made += outcome.ok ? 1 : 0;
            failed += outcome.ok ? 0 : 1;
            warned += outcome.ok && !ok ? 1 : 0;
            progress_file_done(&progress, ok, text);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < jobs; ++t) {
        threads.emplace_back(worker);
    }
    worker();
    for (std::thread &thread : threads) {
        thread.join();
    }
    double seconds = progress_finish(&progress);
    if (!settings.quiet || failed != 0 || warned != 0) {
        std::fprintf(stderr, "tolvan: %s: %zu of %zu files made", settings.command.c_str(), made, items.size());
        if (failed != 0) {
            std::fprintf(stderr, ", %zu failed", failed);
        }
        if (warned != 0) {
            std::fprintf(stderr, ", %zu with library warnings (--strict)", warned);
        }
        std::fprintf(stderr, ", in %.2f s (%.1f files/s, %u thread%s)\n", seconds,
                     seconds > 0 ? static_cast<double>(items.size()) / seconds : 0.0, jobs, jobs == 1 ? "" : "s");
    }
    return failed != 0 ? EXIT_TOOL_FAILURE : warned != 0 ? EXIT_LIBRARY_WARNED : 0;
}

int run_planned_batch(const TolvanModule &module, const char *command, const BatchRequest &request,
                      const std::string &extension, const ItemWork &work)
{
    std::vector<BatchItem> items;
    std::string problem = plan_batch(request.inputs, request.folder, extension, &items);
    if (!problem.empty()) {
        report_error(problem);
        return EXIT_BAD_USAGE;
    }
    BatchSettings settings;
    settings.command = command;
    settings.jobs = request.jobs;
    settings.quiet = request.quiet;
    settings.strict = request.strict;
    return run_batch(module, items, settings, [&work](const TolvanModule &m, const BatchItem &item) {
        std::string unusable = input_problem(item.input);
        if (!unusable.empty()) {
            ItemOutcome refused;
            refused.error = item.input + ": " + unusable;
            return refused;
        }
        return work(m, item);
    });
}

bool write_bmp_output(const std::string &path, const HostVar *picture, std::string *error)
{
    TolvanSaveWay way = TOLVAN_SAVE_IN_PLACE_NO_NEW_FILE;
    int cause = 0;
    if (tolvan_bmp_file_write(path.c_str(), picture, &way, &cause)) {
        return true;
    }
    *error = "cannot write " + path + ": " + bmp_write_failure_text(cause, way);
    return false;
}
