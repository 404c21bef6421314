// The fuzz targets under names of their own, so one test binary holds both.
#define VESKORA_FUZZ_ENTRY fuzz_data_url
#include "data_url_fuzz.cpp"
#undef VESKORA_FUZZ_ENTRY
#define VESKORA_FUZZ_ENTRY fuzz_image_header
#include "image_header_fuzz.cpp"
