/*
 * Trims white space from text and replaces invalid UTF-8 with U+FFFD. sequence_at is the shared
 * core: it checks one sequence and gives either its length or the number of bytes to skip. The
 * Unicode trim and both utf8_lossy overloads step by that result, and decode_at runs only on
 * sequences already accepted. The trim functions return views into the caller's buffer, which must
 * outlive them.
 */
#include "veskora/text.h"

#include <cstdint>

namespace veskora::text {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are
// not one; `bad` then receives how many bytes form the maximal invalid subpart.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
  auto byte = [&](std::size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b = byte(i);
  bad = 1;
  if (b < 0x80) return 1;
  std::size_t len;
  // These bounds apply to the second byte alone. The raised lows for E0 and F0 shut out overlong
  // forms, the lowered high for ED keeps out surrogates, and the one for F4 stops at U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) len = 2;
  else if (b == 0xE0) len = 3, lo = 0xA0;
  else if (b == 0xED) len = 3, hi = 0x9F;
  else if (b >= 0xE1 && b <= 0xEF) len = 3;
  else if (b == 0xF0) len = 4, lo = 0x90;
  else if (b == 0xF4) len = 4, hi = 0x8F;
  else if (b >= 0xF1 && b <= 0xF3) len = 4;
  else return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return bad = k, 0;
    uint8_t c = byte(i + k);
    // k is the count of bytes that fitted so far. For E4 B8 41, bad becomes 2, so 41 is examined
    // again as a character of its own.
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return bad = k, 0;
  }
  return len;
}

char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<uint8_t>(s[i + k])); };
  switch (len) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
}

}  // namespace

std::string_view trim_ascii_space(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n";
  auto begin = s.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(kBlanks) - begin + 1);
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t begin = 0, bad = 0;
  while (begin < s.size()) {
    std::size_t len = sequence_at(s, begin, bad);
    if (!len || !is_white_space(decode_at(s, begin, len))) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t len = sequence_at(s, start, bad);
    // The sequence must reach exactly to end. A space followed by a stray 0x80 has length 1
    // against a stretch of 2, so trimming stops there.
    if (len != end - start || !is_white_space(decode_at(s, start, len))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// Valid input keeps its buffer and is moved out without a copy. The first bad sequence hands the
// whole string to the copying overload, which the explicit string_view selects.
std::string utf8_lossy(std::string&& bytes) {
  std::size_t i = 0, bad = 0;
  while (i < bytes.size()) {
    std::size_t len = sequence_at(bytes, i, bad);
    if (!len) return utf8_lossy(std::string_view(bytes));
    i += len;
  }
  return std::move(bytes);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    std::size_t len = sequence_at(bytes, i, bad);
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      // One U+FFFD stands for each bad run. bad is at least 1, so the loop moves forward on any
      // input.
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

}  // namespace veskora::text
