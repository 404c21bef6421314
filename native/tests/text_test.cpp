/*
 * Checks three string helpers against tables of input and expected output: replacing invalid
 * UTF-8, and trimming with the Unicode and the ASCII idea of white space. Inputs are mostly
 * written as byte escapes so that broken sequences can be stated exactly.
 */
#include "veskora/text.h"

#include <gtest/gtest.h>

namespace {

using veskora::text::trim_ascii_space;
using veskora::text::trim_unicode_space;
using veskora::text::utf8_lossy;

// A macro and not a constant, so that it joins with the string literals next to it.
#define R "\xEF\xBF\xBD"  // U+FFFD

// One mark replaces the longest run that could still have begun a valid character. In C4 E3 BA C3,
// C4 lacks its continuation, E3 BA is cut short and C3 ends the text, which makes three marks.
TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ascii and valid multibyte pass through", "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80",
       "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80"},
      // The example of the Unicode standard for maximal subparts.
      {"unicode table example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" R R R "b" R "c" R R "d"},
      {"gbk 你好", "\xC4\xE3\xBA\xC3", R R R},
      {"overlong two-byte", "\xC0\xAF", R R},
      {"surrogate", "\xED\xA0\x80", R R R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R R R R},
      {"truncated at end", "ok\xE4\xBD", "ok" R},
      {"lone continuation", "\x80", R},
      {"nul is valid", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.name;
    // The same input passed as a temporary must give the same text.
    EXPECT_EQ(utf8_lossy(std::string(c.in)), c.out) << c.name << " (buffer reused when valid)";
  }
}

TEST(TrimUnicodeSpace, RemovesWhiteSpaceCharactersOnlyAtTheEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  abc \n", "abc"},
      {"\t\r\nabc", "abc"},
      {"\xE3\x80\x80"
       "全角\xE3\x80\x80",
       "全角"},                        // U+3000 ideographic space
      {"\xC2\xA0x\xE2\x80\xAF", "x"},  // U+00A0, U+202F
      {"a b", "a b"},
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},  // U+200B is not white space
      {"   ", ""},
      {"x\xE4\xBD", "x\xE4\xBD"},  // invalid tail kept
  };
  // The cut-off character at the end of the last row must neither be trimmed nor stop the function
  // from working.
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.in), c.out) << c.in;
}

TEST(Text, TrimAsciiSpaceTakesOnlyTheBlanksAtBothEnds) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},       {" \t\r\n", ""},     {" text/html\r\n", "text/html"},
      {"a b", "a b"}, {"\ta\tb ", "a\tb"}, {"\xC2\xA0x", "\xC2\xA0x"},  // no-break space is not a blank here
  };
  // Text of blanks alone becomes empty, and the inner tab in "a\tb" is kept.
  for (const auto& c : cases) EXPECT_EQ(trim_ascii_space(c.in), c.out) << c.in;
}

}  // namespace
