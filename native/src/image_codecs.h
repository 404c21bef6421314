#pragma once
// Codec internals behind veskora/image.h.

#include <optional>
#include <string>

#include "veskora/image.h"

namespace veskora::image::detail {

// The refusal for a header whose pixels would exceed kPixelBudget, or nullopt.
std::optional<std::string> over_budget(const Header& header);

Expected<Header> png_header(std::string_view bytes);
Expected<Image> png_decode(std::string_view bytes);
Expected<Header> jpeg_header(std::string_view bytes);
Expected<Image> jpeg_decode(std::string_view bytes);

}  // namespace veskora::image::detail
