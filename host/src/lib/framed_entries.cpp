/*
 * Writes and reads a stream of length-prefixed key and text pairs closed by an end frame. The
 * writer gathers small pieces in a buffer and passes them to a sink; the reader pulls exact sizes
 * from a source and hands over each pair. Both work on plain callbacks, with socket and descriptor
 * versions at the end. A body counts as whole only after finish has succeeded.
 */
#include "framed_entries.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace veskora {
namespace {

// Reserved as a key length, so add refuses a key of this size.
constexpr std::uint32_t kEndKey = UINT32_MAX;
// Small frames gather into writes of this size: one system call per frame
// would cost more than the copy.
constexpr std::size_t kWriteSize = 256 * 1024;

// Lowest byte first whatever the machine's order: 258 becomes 02 01 00 00.
void put_length(char* at, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(n >> (8 * i));
}

std::uint32_t get_length(const char* at) {
  std::uint32_t n = 0;
  // Without the unsigned char step, a byte such as 0x80 could sign-extend and set all the higher
  // bits.
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  return n;
}

}  // namespace

FramedEntriesWriter::FramedEntriesWriter(ByteSink sink) : sink_(std::move(sink)) { buffer_.reserve(kWriteSize); }

// A failure sticks: ok_ is never set back to true after a refused write, so later add and finish
// calls return false.
bool FramedEntriesWriter::flush() {
  if (!buffer_.empty() && !sink_(buffer_.data(), buffer_.size())) ok_ = false;
  buffer_.clear();
  return ok_;
}

bool FramedEntriesWriter::put(const void* data, std::size_t size) {
  // Flushing first keeps the bytes in order. With 200 KiB buffered, a 100 KiB piece sends the 200
  // and is then buffered; a 300 KiB piece goes straight to the sink.
  if (buffer_.size() + size > kWriteSize) {
    if (!flush()) return false;
    // a large text goes out as it lies, without a copy
    if (size >= kWriteSize) return (ok_ = sink_(static_cast<const char*>(data), size));
  }
  buffer_.append(static_cast<const char*>(data), size);
  return true;
}

bool FramedEntriesWriter::add(std::string_view key, std::string_view value) {
  if (!ok_) return false;
  if (key.size() >= kEndKey || value.size() > UINT32_MAX) return ok_ = false;
  char head[8];
  put_length(head, static_cast<std::uint32_t>(key.size()));
  put_length(head + 4, static_cast<std::uint32_t>(value.size()));
  return put(head, sizeof head) && put(key.data(), key.size()) && put(value.data(), value.size());
}

bool FramedEntriesWriter::finish() {
  if (!ok_) return false;
  char head[8];
  put_length(head, kEndKey);
  put_length(head + 4, 0);
  return put(head, sizeof head) && flush();
}

FramedEnd read_framed_entries(const ByteSource& source,
                              const std::function<bool(std::string_view, std::string_view)>& entry) {
  std::string key, value;
  for (;;) {
    char head[8];
    if (!source(head, sizeof head)) return FramedEnd::Broken;
    std::uint32_t k = get_length(head), v = get_length(head + 4);
    if (k == kEndKey) {
      char more;
      // anything after the end frame is not this body
      return v == 0 && !source(&more, 1) ? FramedEnd::Whole : FramedEnd::Broken;
    }
    key.resize(k);
    value.resize(v);
    if (!source(key.data(), k) || !source(value.data(), v)) return FramedEnd::Broken;
    if (!entry(key, value)) return FramedEnd::Broken;
  }
}

ByteSink socket_sink(int fd) {
  return [fd](const char* data, std::size_t size) {
    // send may accept only part of the data, so the loop goes on with the rest.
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

ByteSource fd_source(int fd) {
  return [fd](char* data, std::size_t size) {
    while (size > 0) {
      ssize_t n = ::read(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  };
}

}  // namespace veskora
