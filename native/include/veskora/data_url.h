#pragma once
// The image argument of OCR: a data URL or a bare base64 payload.

#include <string>
#include <string_view>

#include "veskora/expected.h"

namespace veskora::data_url {

// The payload part: what follows the first "," of a "data:" URL (empty when
// there is none), or the whole text otherwise.
std::string_view payload(std::string_view argument);

// Strict standard base64 (RFC 4648 alphabet, canonical padding, no white
// space); the error names the fault and its offset.
Expected<std::string> decode_base64(std::string_view text);

// payload → trim Unicode white space → decode. Errors carry the fixed
// "图片解码失败: " prefix.
Expected<std::string> decode_image_argument(std::string_view argument);

}  // namespace veskora::data_url
