/*
 * Wraps libsodium for passwords, tokens and digests; init() must come first, as it also prepares
 * the hash that verify_dummy() checks against.
 */
#include "crypto.h"

#include <sodium.h>

#include <mutex>
#include <stdexcept>

#include "veskora/base64.h"

namespace veskora::server::crypto {
namespace {
constexpr unsigned long long kOps = 2;
constexpr std::size_t kMem = 19u * 1024 * 1024;

// Built once, during init(), so that the first check for an unknown account does not pay for a
// hashing on top.
const std::string& dummy_hash() {
  static const std::string h = hash_password("not a password of anyone");
  return h;
}
}  // namespace

void init() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  (void)dummy_hash();
}

std::string hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOps, kMem, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

// Salt and cost are read from hash itself, so hashes made with other costs still verify.
bool verify_password(const std::string& hash, std::string_view password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verify_dummy(std::string_view password) { (void)verify_password(dummy_hash(), password); }

std::string new_token() {
  // 32 bytes become 43 characters.
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return base64::encode_url(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
}

std::string sha256(std::string_view data) {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // The digest may contain zero bytes, so its length is passed along.
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

}  // namespace veskora::server::crypto
