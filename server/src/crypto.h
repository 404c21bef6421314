#pragma once
#include <string>
#include <string_view>

namespace veskora::server::crypto {

// Must run once before any other call (initialises libsodium).
void init();

// Argon2id at OWASP's minimum cost (19 MiB, 2 passes, 1 lane) or above.
std::string hash_password(std::string_view password);
bool verify_password(const std::string& hash, std::string_view password);
// Burns the same time as a real verification, for unknown accounts.
void verify_dummy(std::string_view password);

// 32 random bytes, base64url without padding.
std::string new_token();
// Raw 32-byte SHA-256; what is stored in place of a token.
std::string sha256(std::string_view data);

}  // namespace veskora::server::crypto
