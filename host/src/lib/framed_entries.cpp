#include "framed_entries.h"

#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace veskora {

FramedEntriesWriter::FramedEntriesWriter(ByteSink sink) : sink_(std::move(sink)), z_(std::make_unique<z_stream_s>()) {
  // The fastest level: the page waits for the first bytes, and the text still shrinks several times.
  ok_ = deflateInit(z_.get(), Z_BEST_SPEED) == Z_OK;
}

FramedEntriesWriter::~FramedEntriesWriter() { deflateEnd(z_.get()); }

bool FramedEntriesWriter::feed(const void* data, std::size_t size, int flush) {
  char out[64 * 1024];
  // In parts a uInt can count.
  constexpr std::size_t kPart = 1u << 30;
  const auto* in = static_cast<const Bytef*>(data);
  do {
    std::size_t part = std::min(kPart, size);
    z_->next_in = const_cast<Bytef*>(in);
    z_->avail_in = static_cast<uInt>(part);
    int mode = part == size ? flush : Z_NO_FLUSH;
    do {
      z_->next_out = reinterpret_cast<Bytef*>(out);
      z_->avail_out = sizeof out;
      if (deflate(z_.get(), mode) == Z_STREAM_ERROR) return ok_ = false;
      std::size_t n = sizeof out - z_->avail_out;
      if (n > 0 && !sink_(out, n)) return ok_ = false;
    } while (z_->avail_out == 0);
    in += part;
    size -= part;
  } while (size > 0);
  return true;
}

bool FramedEntriesWriter::add(std::string_view key, std::string_view value) {
  if (!ok_) return false;
  if (key.size() > UINT32_MAX || value.size() > UINT32_MAX) return ok_ = false;
  unsigned char head[8];
  for (int i = 0; i < 4; ++i) {
    head[i] = static_cast<unsigned char>(key.size() >> (8 * i));
    head[4 + i] = static_cast<unsigned char>(value.size() >> (8 * i));
  }
  return feed(head, sizeof head, Z_NO_FLUSH) && feed(key.data(), key.size(), Z_NO_FLUSH) &&
         feed(value.data(), value.size(), Z_NO_FLUSH);
}

bool FramedEntriesWriter::finish() { return ok_ && feed(nullptr, 0, Z_FINISH); }

ByteSink socket_sink(int fd) {
  return [fd](const char* data, std::size_t size) {
    while (size > 0) {
      // MSG_NOSIGNAL: a page that went away is an error here, not a signal that ends the host
      ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  };
}

}  // namespace veskora
