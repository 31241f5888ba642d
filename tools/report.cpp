// Error lines and the checks the commands share.
#include <cstdio>

#include "commands.h"
#include "file_checks.h"
#include "printable_text.h"

namespace {

bool quiet_reports = false;

} // namespace

void report_error(const std::string &message)
{
    std::fprintf(stderr, "tolvan: %s\n", printable_text(message).c_str());
}

// On stderr, so that a picture written to standard output stays whole.
void report_success(const std::string &message)
{
    if (!quiet_reports) {
        report_error(message);
    }
}

void set_quiet(bool quiet)
{
    quiet_reports = quiet;
}

bool reports_wanted()
{
    return !quiet_reports;
}

bool name_fits_module(const std::string &name)
{
    if (name.size() <= TOLVAN_HOST_NAME_MAX) {
        return true;
    }
    report_error("file name of " + std::to_string(name.size()) + " bytes refused: the module keeps only the first " +
                 std::to_string(TOLVAN_HOST_NAME_MAX) + ", which would name another file");
    return false;
}

bool refused_folder_input(const std::string &name, const std::string &path)
{
    if (!is_folder(path)) {
        return false;
    }
    report_error(name + ": is a folder, not a file");
    return true;
}
