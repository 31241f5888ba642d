// bare_codec.cpp compiled once more against the stock library, whose
// symbols the build renamed (scripts/libjpeg/rename-libjpeg.sh); its loops come out
// as stock_bare_decode and stock_bare_encode.
#include "libjpeg_stock_names.h"

#define bare_decode stock_bare_decode
#define bare_encode stock_bare_encode
#include "bare_codec.cpp"
