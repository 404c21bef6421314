#pragma once
// Standard base64 (RFC 4648 alphabet, padded), strict on decode.

#include <optional>
#include <string>
#include <string_view>

namespace veskora::base64 {

std::string encode(std::string_view bytes);

// Nullopt for any character outside the alphabet, bad padding or a length
// that is not a multiple of four.
std::optional<std::string> decode(std::string_view text);

// The URL-safe alphabet without padding, for tokens.
std::string encode_url(std::string_view bytes);

}  // namespace veskora::base64
