#pragma once
// Codec internals behind veskora/image.h.

#include "veskora/image.h"

namespace veskora::image::detail {

Expected<Header> png_header(std::string_view bytes);
Expected<Image> png_decode(std::string_view bytes);
Expected<Header> jpeg_header(std::string_view bytes);
Expected<Image> jpeg_decode(std::string_view bytes);

}  // namespace veskora::image::detail
