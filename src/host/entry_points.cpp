// The module's two exported entry points. Each checks its argument signature
// and value words first (a mismatch or a null touches nothing), then takes
// its arguments from the value words, owns the file it opens, and leaves the
// picture work to the load or save path.
#include <cstdio>

#include "host/file_name.h"
#include "host/pipe_signal.h"
#include "host/signature.h"
#include "image/jpeg_load.h"
#include "image/jpeg_save.h"
#include "tolvan.h"

// On Windows the module-definition file names the exports; elsewhere the
// build hides every symbol but these two.
#ifdef _WIN32
#define TOLVAN_EXPORT extern "C"
#else
#define TOLVAN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// A 32-bit Windows host may call with the stack only 4-byte aligned, as
// that platform promises no more; gcc's code assumes 16 bytes there, and
// the SSE2 routines of the module's library fold stack operands that
// need them. The entry points realign the stack, so everything beneath
// them runs on 16 bytes whatever the host keeps.
#if defined(_WIN32) && defined(__i386__)
#define TOLVAN_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define TOLVAN_REALIGN_STACK
#endif

namespace {

template <typename T> T *argument_address(TolvanValue value)
{
    return reinterpret_cast<T *>(value);
}

} // namespace

TOLVAN_EXPORT TOLVAN_REALIGN_STACK uint8_t TOLVAN_CALL JpegLoad(int32_t count, const HostServices *host,
                                           uint32_t name_tag, TolvanValue name,
                                           uint32_t picture_tag, TolvanValue picture,
                                           uint32_t max_width_tag, TolvanValue max_width,
                                           uint32_t max_height_tag, TolvanValue max_height)
{
    if (!load_signature_ok(count, name_tag, picture_tag, max_width_tag, max_height_tag) ||
        !load_values_ok(host, name, picture, max_width, max_height)) {
        return TOLVAN_BAD_SIGNATURE;
    }
    FILE *file = open_host_named_file(argument_address<const HostVar>(name), "rb");
    if (file == nullptr) {
        return TOLVAN_LOAD_CANNOT_OPEN;
    }
    // The load closes the file, before it calls the host's release.
    return load_picture(file, host, argument_address<HostVar>(picture),
                        argument_address<const uint32_t>(max_width),
                        argument_address<const uint32_t>(max_height));
}

TOLVAN_EXPORT TOLVAN_REALIGN_STACK uint8_t TOLVAN_CALL JpegSave(int32_t count, const HostServices *host,
                                           uint32_t name_tag, TolvanValue name,
                                           uint32_t picture_tag, TolvanValue picture)
{
    if (!save_signature_ok(count, name_tag, picture_tag) || !save_values_ok(host, name, picture)) {
        return TOLVAN_BAD_SIGNATURE;
    }
    SavePlan plan;
    uint8_t result = prepare_save(argument_address<const HostVar>(picture), &plan);
    if (result != TOLVAN_OK) {
        return result;
    }
    FILE *file = open_host_named_file(argument_address<const HostVar>(name), "wb");
    if (file == nullptr) {
        result = TOLVAN_SAVE_CANNOT_CREATE;
    } else {
        // The writing, the closing's last flush included, cannot end the
        // host's process with SIGPIPE or SIGXFSZ: a pipe whose reader has
        // gone, or a file past the size limit, gives the library's write
        // error (5) instead.
        PipeSignalGuard no_write_signals;
        result = save_picture(file, host, &plan);
        std::fclose(file);
    }
    release_save_plan(&plan);
    return result;
}
