// Signatures made by the real minisign command against our verifier, and the
// ways a signature or key text can be damaged.
#include <gtest/gtest.h>

#include <functional>

#include "support/release_fixture.h"
#include "veskora/base64.h"
#include "veskora/update.h"

namespace veskora::update {
namespace {

using testing::KeyPair;
using testing::TempDir;

// Making keys and signatures starts an outside process for each one, so they are made once for the
// whole suite and held in static members. The tests only read these members and damage copies of
// them, which keeps each test independent of the order in which they run.
class MinisignInterop : public ::testing::Test {
 protected:
  // The order matters: the folder comes first, then the keys and the data file, and only then the
  // signatures, which need both. The folder must outlive every test, because key() and data() read
  // their files again on each call.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    main_ = testing::make_keypair(dir_->path, "main");
    other_ = testing::make_keypair(dir_->path, "other");
    data_path_ = dir_->path / "package.bin";
    std::string data;
    // The pattern repeats after 251 bytes and takes every value from 0 to 250, for example i = 7
    // gives 259 % 251 = 8. Zero bytes and line-end bytes are therefore in the package, so
    // text-mode handling or stopping at a NUL would show up.
    for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 37 % 251);
    testing::write_file(data_path_, data);
    prehashed_ = testing::sign(main_, data_path_, "timestamp:1765785600\tfile:package.bin\tversion:1.2.2");
    // Both sign calls write package.bin.minisig, so this one overwrites the first file. That does
    // no harm because sign returns the text, and prehashed_ already holds its own copy.
    legacy_ = testing::sign(main_, data_path_, "version:1.2.2 legacy", true);
  }
  static void TearDownTestSuite() { delete dir_; }

  // The text of the public key file, comment line included, is encoded once more, since
  // parse_public_key_base64 expects base64 around the whole file and not just the key line.
  static PublicKey key(const KeyPair& k) {
    auto parsed = parse_public_key_base64(base64::encode(k.public_text()));
    EXPECT_TRUE(parsed) << parsed.error();
    return *parsed;
  }
  static std::string data() { return testing::read_file(data_path_); }

  static inline TempDir* dir_;
  static inline KeyPair main_, other_;
  static inline std::filesystem::path data_path_;
  static inline std::string prehashed_, legacy_;
};

// A final newline gives no extra empty element, so a signature text comes back as exactly four
// lines: untrusted comment, signature, trusted comment, global signature.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// Every line gets a newline, the last one too, so join(split(text)) gives back any text that ends
// in a newline.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Re-encodes the signature line after `edit` changed its bytes.
std::string edit_sig_line(const std::string& sig, const std::function<void(std::string&)>& edit) {
  auto lines = split(sig);
  // The decoded line is 74 bytes: the algorithm label in bytes 0 and 1, the key id in 2 to 9 and
  // the signature in 10 to 73. The offsets used by the callers rest on this layout. The global
  // signature on the last line is left as it was.
  std::string bytes = *base64::decode(lines[1]);
  edit(bytes);
  lines[1] = base64::encode(bytes);
  return join(lines);
}

TEST_F(MinisignInterop, SignaturesFromTheToolVerifyAndGiveTheTrustedComment) {
  // The two rows differ in the algorithm and in what ends the version: the end of the comment in
  // the first, a space in the second. Both must give 1.2.2.
  for (const auto& [text, prehashed, comment] :
       {std::tuple{prehashed_, true, "timestamp:1765785600\tfile:package.bin\tversion:1.2.2"},
        std::tuple{legacy_, false, "version:1.2.2 legacy"}}) {
    auto sig = parse_signature_base64(base64::encode(text));
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_EQ(sig->prehashed, prehashed);
    // A successful verify yields the trusted comment itself, so a caller gets that text only after
    // the signatures have been checked.
    auto result = verify(key(main_), *sig, data());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, comment);
    EXPECT_EQ(comment_version(*result), "1.2.2");
  }
}

TEST_F(MinisignInterop, TamperedMaterialFails) {
  std::string good = data();
  std::string flipped = good;
  flipped[2500] ^= 0x01;
  std::string extended = good + "x";

  auto lines = split(prehashed_);
  auto edited_comment = lines;
  // The prefix is kept so that the text still parses. Only the content covered by the global
  // signature changes, which leaves the refusal to verify.
  edited_comment[2] = "trusted comment: timestamp:1765785600\tfile:package.bin\tversion:9.9.9";

  std::string other_key_id;  // another key's signature relabelled with our key id
  {
    std::string other_sig = testing::sign(other_, data_path_, "version:1.2.2");
    // A public key line decodes to a two-byte label, the eight-byte key id and the key, so
    // substr(2, 8) is the id. Writing it over the same range of the other signature keeps the
    // length at 74 bytes and gets past the key id comparison, leaving the signature check to
    // refuse it.
    auto main_id = std::string(*base64::decode(split(main_.public_text())[1])).substr(2, 8);
    other_key_id = edit_sig_line(other_sig, [&](std::string& b) { b.replace(2, 8, main_id); });
  }

  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    const char* error;
  };
  // Each row must still parse, so the refusal has to come from verify. Byte 3 lies in the key id
  // and byte 40 in the signature. Setting byte 1 to 'd' turns the label ED, a signature over the
  // file's hash, into Ed, a signature over the file itself.
  const Case cases[] = {
      {"flipped package byte", prehashed_, flipped, "signature is invalid"},
      {"flipped package byte, legacy", legacy_, flipped, "signature is invalid"},
      {"appended package byte", prehashed_, extended, "signature is invalid"},
      {"edited trusted comment", join(edited_comment), good, "trusted comment"},
      {"wrong key id", edit_sig_line(prehashed_, [](std::string& b) { b[3] ^= 0x40; }), good, "key id"},
      {"another key under our key id", other_key_id, good, "signature is invalid"},
      {"flipped signature bit", edit_sig_line(prehashed_, [](std::string& b) { b[40] ^= 0x01; }), good,
       "signature is invalid"},
      {"legacy label on a prehashed signature", edit_sig_line(prehashed_, [](std::string& b) { b[1] = 'd'; }), good,
       "signature is invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sig = parse_signature(c.signature);
    ASSERT_TRUE(sig) << sig.error();
    auto result = verify(key(main_), *sig, c.data);
    ASSERT_FALSE(result);
    // Only a part of the message is compared, enough to show which check refused the input without
    // fixing the full wording.
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
  }

  // The other key itself does not verify our signature.
  auto sig = parse_signature(prehashed_);
  EXPECT_FALSE(verify(key(other_), *sig, good));
}

TEST_F(MinisignInterop, MalformedSignatureTextIsRefusedBeforeVerifying) {
  auto lines = split(prehashed_);
  // Works on a fresh copy of the good lines, so each case carries a single kind of damage. The
  // index must be below four.
  auto with = [&](std::size_t i, const std::string& line) {
    auto copy = lines;
    copy[i] = line;
    return join(copy);
  };
  // Cutting four characters leaves well-formed base64 of the wrong size: the signature line drops
  // from 100 characters to 96, which is 72 bytes instead of 74. A decoder alone would accept that,
  // so the parser must check the length too. The 88 asterisks have the right length but no valid
  // character.
  const std::pair<const char*, std::string> cases[] = {
      {"truncated signature line", with(1, lines[1].substr(0, lines[1].size() - 4))},
      {"over-long signature line", with(1, lines[1] + "AAAA")},
      {"truncated global signature", with(3, lines[3].substr(0, lines[3].size() - 4))},
      {"over-long global signature", with(3, lines[3] + "AAAA")},
      {"global signature not base64", with(3, std::string(88, '*'))},
      {"no untrusted comment prefix", with(0, "comment: x")},
      {"over-long untrusted comment", with(0, "untrusted comment: " + std::string(2000, 'a'))},
      {"no trusted comment prefix", with(2, "trusted: version:1.2.2")},
      {"over-long trusted comment", with(2, "trusted comment: " + std::string(9000, 'a'))},
      {"unknown algorithm", edit_sig_line(prehashed_, [](std::string& b) { b[0] = 'X'; })},
      {"three lines", join({lines[0], lines[1], lines[2]})},
      {"five lines", join({lines[0], lines[1], lines[2], lines[3], "extra"})},
      {"empty", ""},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_signature(text));
  }
  // Carriage returns and trailing blank lines are only line-ending noise.
  std::string crlf;
  for (const auto& l : lines) crlf += l + "\r\n";
  EXPECT_TRUE(parse_signature(crlf + "\r\n\n"));
  // This fails in the outer base64 layer, before there is any signature text to parse.
  EXPECT_FALSE(parse_signature_base64("not base64!"));
}

TEST_F(MinisignInterop, PublicKeyForms) {
  std::string file = main_.public_text();
  auto lines = split(file);
  EXPECT_TRUE(parse_public_key_base64(base64::encode(file)));
  EXPECT_TRUE(parse_public_key(lines[1]));  // the bare key line, as `minisign -P` takes it
  EXPECT_EQ(parse_public_key(lines[1])->key, key(main_).key);

  std::string bytes = *base64::decode(lines[1]);
  std::string wrong_alg = bytes;
  // ED is a valid label on a signature but not on a public key, which carries Ed for both kinds of
  // signature.
  wrong_alg[1] = 'D';
  // The 42-byte key encodes to 56 characters without padding, so the first two rows decode cleanly
  // to 39 and 45 bytes and must be refused by length.
  const std::pair<const char*, std::string> bad[] = {
      {"truncated key", lines[1].substr(0, lines[1].size() - 4)},
      {"over-long key", lines[1] + "AAAA"},
      {"unknown algorithm", base64::encode(wrong_alg)},
      {"comment without prefix", "comment\n" + lines[1]},
      {"three lines", file + "extra\n"},
  };
  for (const auto& [name, text] : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_public_key(text));
  }
  EXPECT_FALSE(parse_public_key_base64(""));
  EXPECT_FALSE(parse_public_key_base64("@@@@"));
}

// The version is taken from a token that starts with "version:", where tokens end at a tab or a
// space. The last case shows that finding the word inside a longer token is not enough.
TEST(CommentVersion, FindsTheVersionToken) {
  EXPECT_EQ(comment_version("timestamp:1\tfile:a.tar.gz\tversion:2.0.0"), "2.0.0");
  EXPECT_EQ(comment_version("version:1.2.2 file:x"), "1.2.2");
  EXPECT_EQ(comment_version("timestamp:1\tfile:a\thashed"), std::nullopt);
  EXPECT_EQ(comment_version("subversion:1.0.0"), std::nullopt);
}

}  // namespace
}  // namespace veskora::update
