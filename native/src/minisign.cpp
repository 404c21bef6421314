// minisign public keys and signatures, verified with libsodium (Ed25519,
// BLAKE2b-512 for prehashed signatures).
#include <sodium.h>

#include <cstring>
#include <vector>

#include "veskora/base64.h"
#include "veskora/update.h"

namespace veskora::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// The reference tool writes comments of at most these sizes; longer lines are
// not something it produced.
constexpr std::size_t kMaxUntrusted = 1024;
// Counts only the text after the prefix, while kMaxUntrusted covers the whole line with its
// prefix. A trusted comment line may thus have 17 + 8192 = 8209 characters.
constexpr std::size_t kMaxTrusted = 8192;

// Splits on "\n" (a trailing "\r" is dropped). Empty trailing lines are ignored.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into text, so they are valid only while it lives. Blank lines in the middle
  // are kept and count towards the line totals the parsers check.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The exact size is what lets the callers copy from fixed offsets without further bounds checks.
std::optional<std::string> decode_exact(std::string_view b64, std::size_t size) {
  auto bytes = base64::decode(b64);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

bool sodium_ready() {
  // Runs once, even with concurrent callers. sodium_init returns 1 when the library was already
  // initialised, so only negative values are failures.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

// Accepts the full two-line key file or the bare key line alone.
Expected<PublicKey> parse_public_key(std::string_view text) {
  using E = Expected<PublicKey>;
  auto lines = lines_of(text);
  std::string_view key_line;
  if (lines.size() == 2) {
    if (!lines[0].starts_with(kUntrusted) || lines[0].size() > kMaxUntrusted)
      return E::failure("the update public key has no untrusted comment line");
    key_line = lines[1];
  } else if (lines.size() == 1) {
    key_line = lines[0];
  } else {
    return E::failure("the update public key is not a minisign public key");
  }
  // Two bytes of algorithm, eight of key id and 32 of Ed25519 key: 42 in total, with the id at
  // offset 2 and the key at 10.
  auto bytes = decode_exact(key_line, 2 + 8 + 32);
  if (!bytes) return E::failure("the update public key is not a minisign public key");
  if (bytes->compare(0, 2, "Ed") != 0) return E::failure("the update public key uses an unsupported algorithm");
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

// Here the base64 wraps the whole key text; the key line inside is base64 again and is decoded by
// parse_public_key.
Expected<PublicKey> parse_public_key_base64(std::string_view base64_text) {
  auto text = base64::decode(base64_text);
  if (!text) return Expected<PublicKey>::failure("the update public key is not valid base64");
  return parse_public_key(*text);
}

// Checks the form only; nothing is verified until verify runs. The lines are untrusted comment,
// signature, trusted comment and global signature.
Expected<Signature> parse_signature(std::string_view text) {
  using E = Expected<Signature>;
  auto lines = lines_of(text);
  if (lines.size() != 4) return E::failure("the signature is not a minisign signature: expected four lines");
  if (!lines[0].starts_with(kUntrusted) || lines[0].size() > kMaxUntrusted)
    return E::failure("the signature has no valid untrusted comment line");
  // Same layout as the key, with a 64-byte signature at offset 10: 74 bytes.
  auto sig = decode_exact(lines[1], 2 + 8 + 64);
  if (!sig) return E::failure("the signature line is malformed");
  if (!lines[2].starts_with(kTrusted) || lines[2].size() > kTrusted.size() + kMaxTrusted)
    return E::failure("the signature has no valid trusted comment line");
  auto global = decode_exact(lines[3], 64);
  if (!global) return E::failure("the global signature line is malformed");

  Signature s;
  // Only the case of the second letter differs: "ED" signs a hash of the data, "Ed" the data
  // itself.
  if (sig->compare(0, 2, "ED") == 0) s.prehashed = true;
  else if (sig->compare(0, 2, "Ed") == 0) s.prehashed = false;
  else return E::failure("the signature uses an unsupported algorithm");
  std::memcpy(s.key_id.data(), sig->data() + 2, 8);
  std::memcpy(s.signature.data(), sig->data() + 10, 64);
  // Stored without its prefix and otherwise unchanged, because verify feeds these exact bytes to
  // the global signature check.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(s.global_signature.data(), global->data(), 64);
  return s;
}

Expected<Signature> parse_signature_base64(std::string_view base64_text) {
  auto text = base64::decode(base64_text);
  if (!text) return Expected<Signature>::failure("the signature is not valid base64");
  return parse_signature(*text);
}

Expected<std::string> verify(const PublicKey& key, const Signature& sig, std::string_view data) {
  using E = Expected<std::string>;
  if (!sodium_ready()) return E::failure("the signature library could not start");
  // Gives a clearer error for a mismatched key; the signature check below is what decides.
  if (key.key_id != sig.key_id) return E::failure("the signature was made with another key (key id mismatch)");

  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  int rc;
  if (sig.prehashed) {
    // The full 64 bytes, without a key. BLAKE2b mixes the output length into the hash, so another
    // size would give a different digest and no signature would match.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, bytes, data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.signature.data(), bytes, data.size(), key.key.data());
  }
  if (rc != 0) return E::failure("the package signature is invalid");

  // The trusted comment is bound to the signature by a second signature over both.
  std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  // The signed message is the 64 raw signature bytes followed directly by the comment, with no
  // separator; a 40-character comment makes 104 bytes.
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0)
    return E::failure("the trusted comment of the signature is invalid");
  // Reached only when both signatures have passed.
  return sig.trusted_comment;
}

// The first matching token wins, and nullopt means there was none. A bare "version:" yields an
// empty string instead.
std::optional<std::string> comment_version(std::string_view comment) {
  // Tokens are separated by tabs or spaces: "timestamp:… file:… version:1.2.2".
  while (!comment.empty()) {
    // At the last token end is npos, and substr then takes the rest. Repeated separators give
    // empty tokens, which match nothing.
    std::size_t end = comment.find_first_of(" \t");
    std::string_view token = comment.substr(0, end);
    if (token.starts_with("version:")) return std::string(token.substr(8));
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace veskora::update
