// The scan limit rides on the library's progress monitor: the library calls
// it before each piece of input it absorbs (every row of blocks of a scan,
// and after each marker it reaches), and input_scan_number counts the scan
// headers read so far, so the check is exact and costs nothing per block.
// The monitor changes no decoder setting. Its message is the library's
// kind of message, an add-on to the error manager's table, so the library's
// own formatting and error exit carry it to the host.
#include "image/scan_limit.h"

namespace {

// Add-on message codes start above the library's own, as its tools do.
constexpr int FIRST_ADDON_MESSAGE = 1000;
constexpr int TOO_MANY_SCANS = FIRST_ADDON_MESSAGE;

const char *const ADDON_MESSAGES[] = {
    "JPEG file has too many scans (more than %d)",
};

void check_scan_count(j_common_ptr cinfo)
{
    j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > JPEG_MAX_SCANS) {
        ERREXIT1(cinfo, TOO_MANY_SCANS, JPEG_MAX_SCANS);
    }
}

} // namespace

void scan_limit_install(jpeg_decompress_struct *cinfo, jpeg_progress_mgr *progress)
{
    *progress = jpeg_progress_mgr{};
    progress->progress_monitor = check_scan_count;
    cinfo->progress = progress;
    cinfo->err->addon_message_table = ADDON_MESSAGES;
    cinfo->err->first_addon_message = FIRST_ADDON_MESSAGE;
    cinfo->err->last_addon_message = TOO_MANY_SCANS;
}
