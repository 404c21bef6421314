/*
 * Feeds byte strings to utf8_to_utf16 and compares the units it writes with expected literals.
 * Both tests go through convert, which provides the output buffer and cuts it to the returned
 * count, so a wrong count fails just as a wrong unit does. One table holds well-formed text, the
 * other malformed text, where each bad byte must become its own U+FFFD.
 */
#include "utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string convert(const std::string& in) {
  // One unit per input byte is room enough: a four-byte sequence needs two units, a shorter one
  // needs one, and a malformed byte becomes one U+FFFD.
  std::u16string out(in.size(), u'\0');
  out.resize(veskora::utf8_to_utf16(in.data(), in.size(), out.data()));
  return out;
}

TEST(Utf16, ConvertsEveryLengthOfSequence) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"", u""},
      {"plain ASCII longer than eight bytes, with \n and \"", u"plain ASCII longer than eight bytes, with \n and \""},
      {"caf\xc3\xa9 \xc2\x80", u"café \u0080"},
      {"\xe9\x97\xb4\xe9\x9a\x94\xe9\x87\x8d\xe5\xa4\x8d", u"间隔重复"},
      {"\xef\xbf\xbf\xe0\xa0\x80", u"\uFFFF\u0800"},
      // beyond the first plane: a surrogate pair
      {"owl \xf0\x9f\xa6\x89!", u"owl \U0001F989!"},
      {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
      // runs of ASCII of every length around the blocks read at once, between multi-byte characters
      {"\xe4\xb8\xad"
       "abcdefghijklmnop\xe6\x96\x87",
       u"中abcdefghijklmnop文"},
      {"\xe4\xb8\xad"
       "abcdefghijklmnopqrstu\xe6\x96\x87xyz",
       u"中abcdefghijklmnopqrstu文xyz"},
      {"abcdefghijklmno\xc3\xa9", u"abcdefghijklmnoé"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.in;
}

TEST(Utf16, ReplacesEachByteOfAMalformedSequence) {
  struct Case {
    const char* what;
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"a sequence cut by the end", "a\xe4\xb8", u"a\uFFFD\uFFFD"},
      {"a sequence cut by ASCII", "\xe4\xb8z", u"\uFFFD\uFFFDz"},
      {"an overlong form", "\xc0\xaf\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past the last code point", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  // On failure the label is printed, since the input itself is not valid UTF-8.
  for (const auto& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.what;
}

}  // namespace
