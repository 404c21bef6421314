#include "compress.h"

#include <zstd.h>

#include <memory>
#include <stdexcept>

namespace veskora::server {
namespace {
constexpr unsigned char kMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};
}

std::string pack_snapshot(std::string_view json) {
  // One context and output buffer per thread: a fresh context per call
  // spends more time clearing its tables than compressing.
  struct State {
    ZSTD_CCtx* ctx = ZSTD_createCCtx();
    std::unique_ptr<char[]> buf;
    std::size_t cap = 0;
    ~State() { ZSTD_freeCCtx(ctx); }
  };
  thread_local State st;
  std::size_t bound = ZSTD_compressBound(json.size());
  if (st.cap < bound) {
    st.buf.reset(new char[bound]);
    st.cap = bound;
  }
  // Level 1: most of the saving at a fraction of the time of higher levels.
  std::size_t n = ZSTD_compressCCtx(st.ctx, st.buf.get(), st.cap, json.data(), json.size(), 1);
  if (ZSTD_isError(n)) throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(n));
  std::string out(st.buf.get(), n);
  if (st.cap > (8u << 20)) {  // do not keep a huge buffer around after a rare huge upload
    st.buf.reset();
    st.cap = 0;
  }
  return out;
}

std::string unpack_snapshot(std::string_view stored) {
  if (stored.size() < 4 ||
      std::string_view(stored.data(), 4) != std::string_view(reinterpret_cast<const char*>(kMagic), 4))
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
