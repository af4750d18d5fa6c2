// The JPEG entries of the web build, which has no libjpeg: every query and
// decode fails, as for data that is not a JPEG. The demo's own content holds
// no JPEG, so the page never gets here.
#include "jpeg_glue.h"

int jpg_info_file(const char*, JpgInfo*) { return 0; }
int jpg_info_mem(const std::uint8_t*, std::size_t, JpgInfo*) { return 0; }
int jpg_decode_file(const char*, std::uint8_t*) { return 0; }
int jpg_decode_mem(const std::uint8_t*, std::size_t, std::uint8_t*) { return 0; }
