// The kit's load size held to the picture JpegLoad gave.
#include "support/kit_load_size.h"

#include <gtest/gtest.h>

TolvanLoadSize expect_kit_load_size(const std::string &path, uint32_t max_width, uint32_t max_height,
                                    const HostVar &picture)
{
    TolvanJpegFrame frame{};
    TolvanLoadSize kit{};
    SCOPED_TRACE(path + " within " + std::to_string(max_width) + "x" + std::to_string(max_height));
    if (!tolvan_jpeg_frame_read(path.c_str(), &frame) || !tolvan_load_size(&frame, max_width, max_height, &kit)) {
        ADD_FAILURE() << "the kit could not tell the load size";
        return TolvanLoadSize{};
    }
    EXPECT_EQ(kit.width, tolvan_picture_width(&picture));
    EXPECT_EQ(kit.height, tolvan_picture_height(&picture));
    EXPECT_EQ(kit.scale_denom, frame.block_size);
    return kit;
}
