/*
 * Turns an image argument, either a data URL or bare base64, into bytes. The prefix is cut off,
 * the blanks around the rest are trimmed, and a strict decoder checks alphabet, length and padding
 * before it produces output. Its errors say which rule failed and, for a bad byte, where. The
 * media type in the prefix is not examined.
 */
#include "veskora/data_url.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "veskora/text.h"

namespace veskora::data_url {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_reverse() {
  std::array<int8_t, 256> r{};
  for (auto& v : r) v = -1;
  for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return r;
}
constexpr auto kReverse = make_reverse();

// The longest message, with a 20-digit offset, takes 48 characters and fits the buffer. Offsets
// count from the start of the text given to decode_base64, so after the prefix and trimming.
std::string invalid_byte(unsigned char c, std::size_t offset) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "invalid byte 0x%02X at offset %zu", c, offset);
  return buf;
}

}  // namespace

// A "data:" argument without a comma has an empty payload, which decodes to an empty string and
// not to an error.
std::string_view payload(std::string_view argument) {
  if (!argument.starts_with("data:")) return argument;
  auto comma = argument.find(',');
  return comma == std::string_view::npos ? std::string_view{} : argument.substr(comma + 1);
}

Expected<std::string> decode_base64(std::string_view text) {
  // Padding may only close the text, and at most two characters of it.
  std::size_t pad = 0;
  while (pad < text.size() && pad < 3 && text[text.size() - 1 - pad] == '=') ++pad;
  std::size_t data_len = text.size() - pad;
  // An '=' ahead of the closing run is not in the table either and is reported here with its
  // offset.
  for (std::size_t i = 0; i < data_len; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (kReverse[c] < 0) return Expected<std::string>::failure(invalid_byte(c, i));
  }
  // Counting stopped at three, and a fourth '=' would have failed the loop above, so data_len is
  // the offset of the first one.
  if (pad > 2) return Expected<std::string>::failure(invalid_byte('=', data_len));
  if (text.size() % 4 != 0 || data_len % 4 == 1)
    return Expected<std::string>::failure("invalid length " + std::to_string(text.size()));
  if ((pad == 1 && data_len % 4 != 3) || (pad == 2 && data_len % 4 != 2))
    return Expected<std::string>::failure("invalid padding");

  std::string out;
  out.reserve(data_len / 4 * 3 + 2);
  uint32_t acc = 0;
  // Only the low `bits` bits of acc are still pending; older ones shift out at the top. "TQ=="
  // gives 19 and 16, twelve bits: 0x4D goes out and four zero bits remain. "TR==" leaves 0001 and
  // is refused.
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    acc = acc << 6 | static_cast<uint32_t>(kReverse[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xFF);
    }
  }
  // The bits left over after the last whole byte must be zero, so every byte
  // string has exactly one encoding.
  if (bits && (acc & ((1u << bits) - 1)))
    return Expected<std::string>::failure("invalid last symbol " + std::string(1, text[data_len - 1]) + " at offset " +
                                          std::to_string(data_len - 1));
  return out;
}

Expected<std::string> decode_image_argument(std::string_view argument) {
  auto decoded = decode_base64(text::trim_unicode_space(payload(argument)));
  if (!decoded) return Expected<std::string>::failure("图片解码失败: " + decoded.error());
  return decoded;
}

}  // namespace veskora::data_url
