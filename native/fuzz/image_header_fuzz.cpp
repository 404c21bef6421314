// Fuzz target: image header checks and decoding. Headers are read from any
// bytes; images small enough to decode quickly are decoded and prepared,
// and what comes out must match what the header promised.
#include <cstddef>
#include <cstdint>
#include <string>

#include "veskora/image.h"

#ifndef VESKORA_FUZZ_ENTRY
#define VESKORA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int VESKORA_FUZZ_ENTRY(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto header = veskora::image::read_header(bytes);
  if (!header || header->decoded_bytes() > 4u * 1024 * 1024) return 0;
  auto image = veskora::image::decode(bytes);
  if (!image) return 0;
  if (image->width != header->width || image->height != header->height ||
      image->pixels.size() != std::size_t(image->width) * image->height * image->channels)
    __builtin_trap();
  if (std::size_t(image->width) * image->height <= 65536) {
    auto prepared = veskora::image::prepare_for_ocr(bytes, 4096);
    if (prepared && !veskora::image::decode(*prepared)) __builtin_trap();
  }
  return 0;
}
