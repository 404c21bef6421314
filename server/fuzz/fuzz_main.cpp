#include <cstdlib>

#include "targets.h"

// VESKORA_FUZZ_TARGET names the function this libFuzzer binary drives.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!VESKORA_FUZZ_TARGET(data, size)) std::abort();
  return 0;
}
