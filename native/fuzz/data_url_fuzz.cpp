// Fuzz target: the OCR image argument (data URL, base64) and the UTF-8
// helpers it relies on. Besides not crashing, it checks that decoding only
// accepts canonical text (decode then encode gives the input back) and that
// lossy UTF-8 output is itself valid.
#include <cstddef>
#include <cstdint>
#include <string>

#include "veskora/base64.h"
#include "veskora/data_url.h"
#include "veskora/text.h"

#ifndef VESKORA_FUZZ_ENTRY
#define VESKORA_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int VESKORA_FUZZ_ENTRY(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto decoded = veskora::data_url::decode_base64(input);
  if (decoded && veskora::base64::encode(*decoded) != input) __builtin_trap();
  auto again = veskora::data_url::decode_base64(veskora::base64::encode(input));
  if (!again || *again != input) __builtin_trap();

  auto argument = veskora::data_url::decode_image_argument(input);
  if (!argument && argument.error().rfind("图片解码失败: ", 0) != 0) __builtin_trap();

  std::string lossy = veskora::text::utf8_lossy(input);
  if (veskora::text::utf8_lossy(lossy) != lossy) __builtin_trap();
  auto trimmed = veskora::text::trim_unicode_space(lossy);
  if (veskora::text::trim_unicode_space(trimmed) != trimmed) __builtin_trap();
  return 0;
}
