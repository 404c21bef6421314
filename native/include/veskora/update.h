#pragma once
// Self-update: the release manifest, version order, minisign signatures,
// the release package and the replacement of the running executable.
// Nothing here knows about windows or the command bridge.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "veskora/expected.h"

namespace veskora::update {

// ---- versions -------------------------------------------------------------

// major.minor.patch with optional -prerelease and +build (build ignored in order).
struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string prerelease;
};

std::optional<Version> parse_version(std::string_view text);

// <0, 0, >0 in semantic-version precedence.
int compare(const Version& a, const Version& b);

// ---- manifest -------------------------------------------------------------

// The target key this build looks up in "platforms".
constexpr std::string_view kTarget = "linux-x86_64";

struct Release {
  std::string version;               // as given in the manifest
  std::optional<std::string> notes;  // "notes", when it is a string
  std::optional<std::string> pub_date;
  std::string url;        // package address
  std::string signature;  // base64 of the minisign signature file
};

// Parses the manifest body and picks the entry for `target`.
Expected<Release> parse_manifest(std::string_view body, std::string_view target = kTarget);

// RFC 3339 date-time (e.g. "2026-12-01T08:00:00Z", "2026-12-01T08:00:00.5+01:00").
bool valid_rfc3339(std::string_view text);

// ---- minisign -------------------------------------------------------------

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signed message is BLAKE2b-512 of the data
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<unsigned char, 64> global_signature{};
};

// The text of a public-key file (comment line and key line), or just the key line.
Expected<PublicKey> parse_public_key(std::string_view text);
// The setting form: base64 of the whole public-key file.
Expected<PublicKey> parse_public_key_base64(std::string_view base64_text);

// The text of a .minisig file: four lines.
Expected<Signature> parse_signature(std::string_view text);
Expected<Signature> parse_signature_base64(std::string_view base64_text);

// Checks the key id, the signature over the data and the global signature
// over the trusted comment. Answers the trusted comment.
Expected<std::string> verify(const PublicKey& key, const Signature& sig, std::string_view data);

// The "version:X" token of a trusted comment, when there is one.
std::optional<std::string> comment_version(std::string_view trusted_comment);

// ---- package --------------------------------------------------------------

// The regular file named `member` (at the archive's top level, "./" allowed)
// inside a gzip-compressed tar archive. Sizes past `limit` are refused.
Expected<std::string> extract_member(std::string_view tar_gz, std::string_view member, uint64_t limit);

// Replaces `target` with `contents` (mode 0755) so that any observer sees the
// old file or the new one, never a mix: written beside it, synced, renamed
// over it, directory synced. A failure leaves `target` untouched.
Expected<bool> replace_file_atomically(const std::string& target, std::string_view contents);

// ---- network --------------------------------------------------------------

struct NetOptions {
  long connect_timeout_ms = 10000;
  long total_timeout_ms = 600000;
  uint64_t max_bytes = 512ull * 1024 * 1024;
};

// GET base_url + "/updates/latest.json"; the body when the status is 2xx.
Expected<std::string> fetch_manifest(std::string_view base_url, const NetOptions& options);

// GET the package as "application/octet-stream". A status outside 2xx fails
// with "Download request failed with status: " + status; a body past
// `max_bytes` is abandoned as soon as it gets there.
Expected<std::string> download(std::string_view url, const NetOptions& options);

// ---- the whole check and install -------------------------------------------

struct Settings {
  std::string base_url;
  std::string public_key;       // base64 of the public-key file
  std::string current_version;  // the running one
  std::string executable;       // path to replace
  NetOptions net;
  // Asked just before anything is written: true ends the install untouched
  // (the user closed the application while the package came in).
  std::function<bool()> abandoned;
};

// Null when the manifest's version is not greater than the running one.
Expected<std::optional<Release>> check(const Settings& settings);

// Download, verify, extract the "veskora" member and replace the executable.
// Nothing is written before the signature has been verified.
Expected<bool> install(const Settings& settings, const Release& release);

}  // namespace veskora::update
