#pragma once
// The stored collection's entries as they cross from the host to the page's
// web process at start-up: per entry the byte lengths of key and text (two
// 32-bit little-endian numbers), then the key and the text as stored; an end
// frame (key length 0xFFFFFFFF, text length 0) closes a whole body. Nothing
// is escaped, and a body cut short anywhere is told from a whole one.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace veskora {

// Takes the body piece by piece; false once it cannot take more.
using ByteSink = std::function<bool(const char*, std::size_t)>;
// Fills exactly `size` bytes; false at the end of the body or on an error.
using ByteSource = std::function<bool(char*, std::size_t)>;

class FramedEntriesWriter {
 public:
  explicit FramedEntriesWriter(ByteSink sink);
  FramedEntriesWriter(const FramedEntriesWriter&) = delete;
  FramedEntriesWriter& operator=(const FramedEntriesWriter&) = delete;

  // False once the sink refused a piece or an entry is 4 GB or more; then
  // nothing more is written and the body stays unfinished.
  bool add(std::string_view key, std::string_view value);
  // Writes the end frame; false when it could not be written.
  bool finish();

 private:
  bool put(const void* data, std::size_t size);
  bool flush();

  ByteSink sink_;
  std::string buffer_;
  bool ok_ = true;
};

enum class FramedEnd { Whole, Broken };

// Calls `entry` with each entry of the body `source` gives, in order (the
// views last until the next call); Broken when the body ends without its end
// frame or `entry` returns false.
FramedEnd read_framed_entries(const ByteSource& source,
                              const std::function<bool(std::string_view, std::string_view)>& entry);

// A sink into a socket; false once the reader went away (no SIGPIPE).
ByteSink socket_sink(int fd);
// A source reading a file descriptor.
ByteSource fd_source(int fd);

}  // namespace veskora
