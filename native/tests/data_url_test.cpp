/*
 * Pins down how data URLs are handled: payload cuts out the text after the comma, decode_base64
 * decodes strictly, and decode_image_argument takes either a data URL or bare base64. Error texts
 * are compared in full, so a change in their wording or in a reported offset fails these tests.
 */
#include "veskora/data_url.h"

#include <gtest/gtest.h>

#include "veskora/base64.h"

namespace {

using veskora::data_url::decode_base64;
using veskora::data_url::decode_image_argument;
using veskora::data_url::payload;

TEST(DataUrl, PayloadFollowsTheFirstCommaOfADataUrl) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"data:image/png;base64,AAAA", "AAAA"},
      {"data:image/png;base64,AA,AA", "AA,AA"},
      {"data:image/png;base64", ""},                                 // no comma: empty payload
      {"Data:image/png;base64,AAAA", "Data:image/png;base64,AAAA"},  // the prefix is case-sensitive
      {"iVBORw0KGgo=", "iVBORw0KGgo="},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(payload(c.in), c.out) << c.in;
}

TEST(DataUrl, DecodesCanonicalBase64) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // The lengths cover each remainder modulo 3, and so no, one and two padding characters.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 256u}) {
    std::string bytes = all.substr(0, n);
    auto got = decode_base64(veskora::base64::encode(bytes));
    ASSERT_TRUE(got.ok()) << n << ": " << got.error();
    EXPECT_EQ(*got, bytes);
  }
}

// In Zh== the h is 33, binary 100001; its low four bits belong to no byte and must be zero,
// whereas g is 32 and passes. Zg=== shows that misplaced padding is reported ahead of the bad
// length.
TEST(DataUrl, RejectsNonCanonicalOrMalformedBase64WithAReason) {
  struct Case {
    const char* in;
    const char* error;
  } cases[] = {
      {"Zm9v Zg==", "invalid byte 0x20 at offset 4"},
      {"Zm9v\nZg==", "invalid byte 0x0A at offset 4"},
      {"Zm9v-_==", "invalid byte 0x2D at offset 4"},
      {"Zg=", "invalid length 3"},
      {"Zm9vY", "invalid length 5"},
      {"Zg===", "invalid byte 0x3D at offset 2"},
      {"Z===", "invalid byte 0x3D at offset 1"},
      {"Zm9=v", "invalid byte 0x3D at offset 3"},
      {"Zh==", "invalid last symbol h at offset 1"},  // trailing bits set
      {"Zm9=", "invalid last symbol 9 at offset 2"},
      {"Zm9vZg", "invalid length 6"},  // padding is required
  };
  for (const auto& c : cases) {
    auto got = decode_base64(c.in);
    ASSERT_FALSE(got.ok()) << c.in;
    EXPECT_EQ(got.error(), c.error) << c.in;
  }
}

TEST(DataUrl, ImageArgumentTrimsOuterWhiteSpaceAndPrefixesErrors) {
  EXPECT_EQ(*decode_image_argument("data:image/png;base64,Zm9v\n"), "foo");
  EXPECT_EQ(*decode_image_argument(" \t Zm9v \r\n"), "foo");
  // U+3000 is not ASCII, so this case needs the Unicode trim.
  EXPECT_EQ(*decode_image_argument("\xE3\x80\x80Zm9v"), "foo");  // U+3000
  EXPECT_EQ(*decode_image_argument("data:image/png;base64"), "");
  auto inner = decode_image_argument("data:image/png;base64,Zm9v Zm9v");
  ASSERT_FALSE(inner.ok());
  // The offset counts from the start of the payload, not of the argument: the space follows the
  // four characters of Zm9v.
  EXPECT_EQ(inner.error(), "图片解码失败: invalid byte 0x20 at offset 4");
}

}  // namespace
