#include "compress.h"

#include <zstd.h>

#include <stdexcept>

namespace veskora::server {
namespace {
constexpr unsigned char kMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};
}

std::string pack_snapshot(std::string_view json) {
  std::string out(ZSTD_compressBound(json.size()), '\0');
  // Level 1: most of the saving at a fraction of the time of higher levels.
  std::size_t n = ZSTD_compress(out.data(), out.size(), json.data(), json.size(), 1);
  if (ZSTD_isError(n)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

std::string unpack_snapshot(std::string_view stored) {
  if (stored.size() < 4 || std::string_view(stored.data(), 4) != std::string_view(reinterpret_cast<const char*>(kMagic), 4))
    return std::string(stored);
  unsigned long long size = ZSTD_getFrameContentSize(stored.data(), stored.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > (1ULL << 34))
    throw std::runtime_error("stored snapshot is damaged");
  std::string out(static_cast<std::size_t>(size), '\0');
  std::size_t n = ZSTD_decompress(out.data(), out.size(), stored.data(), stored.size());
  if (ZSTD_isError(n) || n != size) throw std::runtime_error("stored snapshot is damaged");
  return out;
}

}  // namespace veskora::server
