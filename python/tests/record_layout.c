/* Prints each record the Python package hands the kit as "Record size"
 * and "Record.field offset" lines, as this compiler lays them out, for the
 * suite that holds the package's ctypes records to them. */
#include <stddef.h>
#include <stdio.h>

#include "tolvan_host.h"

#define SIZE(record) printf("%s %lu\n", #record, (unsigned long)sizeof(record))
#define FIELD(record, field) printf("%s.%s %lu\n", #record, #field, (unsigned long)offsetof(record, field))

int main(void)
{
    SIZE(HostVar);
    FIELD(HostVar, data);
    FIELD(HostVar, length);
    SIZE(HostServices);
    FIELD(HostServices, reserved1);
    FIELD(HostServices, reserved2);
    FIELD(HostServices, allocate);
    FIELD(HostServices, release);
    FIELD(HostServices, print);
    SIZE(TolvanModule);
    FIELD(TolvanModule, handle);
    FIELD(TolvanModule, load);
    FIELD(TolvanModule, save);
    FIELD(TolvanModule, path);
    FIELD(TolvanModule, error);
    SIZE(TolvanJpegFrame);
    FIELD(TolvanJpegFrame, width);
    FIELD(TolvanJpegFrame, height);
    FIELD(TolvanJpegFrame, components);
    FIELD(TolvanJpegFrame, precision);
    FIELD(TolvanJpegFrame, marker);
    FIELD(TolvanJpegFrame, progressive);
    FIELD(TolvanJpegFrame, block_size);
    SIZE(TolvanLoadSize);
    FIELD(TolvanLoadSize, width);
    FIELD(TolvanLoadSize, height);
    FIELD(TolvanLoadSize, scale_num);
    FIELD(TolvanLoadSize, scale_denom);
    SIZE(TolvanThumbInfo);
    FIELD(TolvanThumbInfo, frame);
    FIELD(TolvanThumbInfo, orientation);
    FIELD(TolvanThumbInfo, loaded);
    FIELD(TolvanThumbInfo, width);
    FIELD(TolvanThumbInfo, height);
    return 0;
}
