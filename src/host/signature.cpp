// Signature checks: the argument count and each tag must be exactly the ones
// the entry point is declared with; then no value word or needed host slot
// may be null.
#include "host/signature.h"

#include "tolvan.h"

bool load_signature_ok(int32_t count, uint32_t name_tag, uint32_t picture_tag,
                       uint32_t max_width_tag, uint32_t max_height_tag)
{
    return count == 4 && name_tag == ARG_TAG_STRING_REF && picture_tag == ARG_TAG_STRING_REF &&
           max_width_tag == ARG_TAG_UINT_REF && max_height_tag == ARG_TAG_UINT_REF;
}

bool save_signature_ok(int32_t count, uint32_t name_tag, uint32_t picture_tag)
{
    return count == 2 && name_tag == ARG_TAG_STRING_REF && picture_tag == ARG_TAG_STRING_REF;
}

bool load_values_ok(const HostServices *host, TolvanValue name, TolvanValue picture, TolvanValue max_width,
                    TolvanValue max_height)
{
    return host != nullptr && host->allocate != nullptr && host->release != nullptr && name != 0 &&
           picture != 0 && max_width != 0 && max_height != 0;
}

bool save_values_ok(const HostServices *host, TolvanValue name, TolvanValue picture)
{
    return host != nullptr && name != 0 && picture != 0;
}
