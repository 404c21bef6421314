/*
 * Checks base64 encoding and decoding against known vectors, a round trip of all byte values,
 * malformed input and the URL alphabet.
 */
#include "veskora/base64.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* plain;
  const char* encoded;
};

// RFC 4648 section 10 vectors.
constexpr Case kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  for (const auto& c : kVectors) {
    EXPECT_EQ(veskora::base64::encode(c.plain), c.encoded);
    EXPECT_EQ(veskora::base64::decode(c.encoded), std::optional<std::string>(c.plain));
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(veskora::base64::decode(veskora::base64::encode(all)), all);
}

TEST(Base64, RejectsMalformedText) {
  // Covers missing, excess and misplaced padding, foreign characters and an inner space. The last
  // case shows that decode refuses the URL alphabet.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v!A==", "=Zm9", "Zm=v", "Zm9v Zg==", "-_-_"})
    EXPECT_FALSE(veskora::base64::decode(bad).has_value()) << bad;
}

// The bits of FB FF split into 62, 63 and 60, which give -, _ and 8.
TEST(Base64, UrlAlphabetHasNoPadding) { EXPECT_EQ(veskora::base64::encode_url("\xfb\xff"), "-_8"); }

}  // namespace
