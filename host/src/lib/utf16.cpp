/*
 * Decodes UTF-8 in one forward pass: ASCII runs are widened in bulk, longer sequences are checked
 * whole before anything is written, and whatever fails a check falls through to one replacement
 * unit. No path writes more units than it consumes bytes, which keeps the output within `size`
 * units.
 */
#include "utf16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>

namespace veskora {
namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8_to_utf16(const char* in, std::size_t size, char16_t* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(in);
  std::size_t i = 0, o = 0;
  while (i < size) {
    unsigned c = s[i];
    if (c < 0x80) {
#if defined(__SSE2__)
      // runs of ASCII, sixteen bytes at a time
      const __m128i zero = _mm_setzero_si128();
      // With sixteen bytes left, the load and both eight-unit stores stay inside the buffers,
      // since o never exceeds i.
      while (size - i >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(bytes) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(bytes, zero));
        i += 16;
        o += 16;
      }
#endif
      while (i < size && s[i] < 0x80) out[o++] = static_cast<char16_t>(s[i++]);
      continue;
    }
    std::size_t left = size - i;
    if (c >= 0xE0 && c < 0xF0) {
      if (left >= 3 && continuation(s[i + 1]) && continuation(s[i + 2])) {
        unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
        // Overlong forms and surrogates are refused: E0 80 80 gives 0, below 0x800, and ends as
        // three U+FFFD.
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
          out[o++] = static_cast<char16_t>(cp);
          i += 3;
          continue;
        }
      }
    } else if (c >= 0xC2 && c < 0xE0) {
      if (left >= 2 && continuation(s[i + 1])) {
        out[o++] = static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
        i += 2;
        continue;
      }
    } else if (c >= 0xF0 && c < 0xF5) {
      if (left >= 4 && continuation(s[i + 1]) && continuation(s[i + 2]) && continuation(s[i + 3])) {
        unsigned cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
          // U+1F600 leaves 0xF600, which splits into D83D and DE00.
          cp -= 0x10000;
          out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
          out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
          i += 4;
          continue;
        }
      }
    }
    out[o++] = u'\uFFFD';
    // Skipping one byte only lets a valid sequence right after a damaged lead byte still decode.
    ++i;
  }
  return o;
}

}  // namespace veskora
