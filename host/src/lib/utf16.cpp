#include "utf16.h"

#include <cstdint>
#include <cstring>

namespace veskora {
namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8_to_utf16(const char* in, std::size_t size, char16_t* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(in);
  std::size_t i = 0, o = 0;
  while (i < size) {
    // runs of ASCII, eight bytes at a time
    if (size - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        for (int k = 0; k < 8; ++k) out[o + k] = s[i + k];
        i += 8;
        o += 8;
        continue;
      }
    }
    unsigned c = s[i];
    std::size_t left = size - i;
    if (c < 0x80) {
      out[o++] = static_cast<char16_t>(c);
      ++i;
      continue;
    }
    if (c >= 0xE0 && c < 0xF0 && left >= 3 && continuation(s[i + 1]) && continuation(s[i + 2])) {
      unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
        out[o++] = static_cast<char16_t>(cp);
        i += 3;
        continue;
      }
    } else if (c >= 0xC2 && c < 0xE0 && left >= 2 && continuation(s[i + 1])) {
      out[o++] = static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
      continue;
    } else if (c >= 0xF0 && c < 0xF5 && left >= 4 && continuation(s[i + 1]) && continuation(s[i + 2]) &&
               continuation(s[i + 3])) {
      unsigned cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        cp -= 0x10000;
        out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
        out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        i += 4;
        continue;
      }
    }
    out[o++] = u'\uFFFD';
    ++i;
  }
  return o;
}

}  // namespace veskora
