// Fuzz target: minisign signature and public-key text. Besides not crashing:
// a parsed signature never verifies against a fixed key and data it was not
// made for, and the trusted comment keeps no line break.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "veskora/update.h"

#ifndef VESKORA_FUZZ_ENTRY
#define VESKORA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int VESKORA_FUZZ_ENTRY(const uint8_t* data, std::size_t size) {
  using namespace veskora::update;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const auto key = parse_public_key("RWSShYkbBzcbDB+VMDj7Yb3MGAYGyUXeAUQG33jY388WcDTxbF1CTmKE");
  auto sig = parse_signature(input);
  if (sig) {
    if (sig->trusted_comment.find('\n') != std::string::npos) __builtin_trap();
    if (key && verify(*key, *sig, "data no release ever signed")) __builtin_trap();
    comment_version(sig->trusted_comment);
  }
  parse_public_key(input);
  parse_signature_base64(input);
  parse_public_key_base64(input);
  return 0;
}
