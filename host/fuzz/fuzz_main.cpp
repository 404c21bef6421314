/*
 * Aborts when the bridge target returns false, so libFuzzer records a crash.
 */
#include <cstdlib>

#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!veskora_fuzz_bridge(data, size)) std::abort();
  return 0;
}
