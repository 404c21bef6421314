/*
 * Joins text lines into one string and removes a space that stands alone between two CJK
 * characters. assemble_text chooses between the joined lines and the whole text, passes the choice
 * through remove_cjk_spaces and then turns CRLF into LF. remove_cjk_spaces repairs the UTF-8
 * first, because chars_of trusts lead bytes for lengths and reads continuation bytes without a
 * bounds check.
 */
#include <string>
#include <vector>

#include "veskora/ocr.h"
#include "veskora/text.h"

namespace veskora::ocr {
namespace {

// CJK punctuation and full-width forms count too, so a space after U+3002 can go. Hiragana and
// Hangul syllables lie outside the ranges and keep their spaces.
bool is_cjk(char32_t c) {
  return (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF);
}

struct Char {
  char32_t code;
  std::size_t pos, len;
};

// Input is valid UTF-8 (utf8_lossy guarantees it).
std::vector<Char> chars_of(const std::string& s) {
  std::vector<Char> out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < len; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back({c, i, len});
    i += len;
  }
  return out;
}

}  // namespace

std::string remove_cjk_spaces(std::string_view text) {
  std::string valid = text::utf8_lossy(text);
  std::vector<Char> chars = chars_of(valid);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // Neighbours are read from the input, so two spaces in a row both stay: each has a space on
    // one side.
    bool drop = chars[i].code == U' ' && i > 0 && i + 1 < chars.size() && is_cjk(chars[i - 1].code) &&
                is_cjk(chars[i + 1].code);
    if (!drop) out.append(valid, chars[i].pos, chars[i].len);
  }
  return out;
}

std::string assemble_text(const std::vector<std::string>& lines, bool line_failed, std::string_view whole_text) {
  std::string joined;
  for (const auto& line : lines) {
    joined += line;
    joined += '\n';
  }
  std::string text(text::trim_unicode_space(joined));
  if (text.empty() || line_failed) text = whole_text;
  text = remove_cjk_spaces(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone \r stays; just the one before \n is dropped.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace veskora::ocr
