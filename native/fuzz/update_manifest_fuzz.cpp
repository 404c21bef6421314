// Fuzz target: the update manifest and the version order it relies on.
// Besides not crashing: an accepted manifest has a parseable version and a
// non-empty url and signature, and version comparison is antisymmetric.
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
  auto release = parse_manifest(input);
  if (release && (!parse_version(release->version) || release->url.empty() || release->signature.empty()))
    __builtin_trap();

  auto split = input.find('\n');
  if (split != std::string_view::npos) {
    auto a = parse_version(input.substr(0, split)), b = parse_version(input.substr(split + 1));
    if (a && b && compare(*a, *b) != -compare(*b, *a)) __builtin_trap();
  }
  valid_rfc3339(input);
  return 0;
}
