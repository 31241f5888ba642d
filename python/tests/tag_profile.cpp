// Tags a JPEG with a colour profile for the Python suites, with the fixture
// makers the reference host's colour tests use: tag_profile IN.jpg OUT.jpg
// wide|grey|junk writes IN's bytes with the wide-gamut or grey profile, or
// 200 bytes that are none, after SOI, cut into three APP2 chunks stored
// out of order.
#include <cstdio>
#include <string>
#include <vector>

#include "support/colour_fixtures.h"
#include "support/icc_fixtures.h"
#include "support/reference.h"

int main(int argc, char **argv)
{
    std::string kind = argc == 4 ? argv[3] : "";
    if (kind != "wide" && kind != "grey" && kind != "junk") {
        std::fprintf(stderr, "usage: tag_profile IN.jpg OUT.jpg wide|grey|junk\n");
        return 2;
    }
    std::vector<uint8_t> profile = kind == "wide" ? wide_profile_bytes()
                                   : kind == "grey" ? grey_profile_bytes()
                                                    : std::vector<uint8_t>(200, 'j');
    write_file(argv[2], with_icc_profile(read_file(argv[1]), profile, profile.size() / 3 + 1, {2, 3, 1}));
    return 0;
}
