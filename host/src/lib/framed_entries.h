#pragma once
// The stored collection's entries as the page reads them at start-up
// (ui/src/lib/store/framed-entries.ts): per entry the byte lengths of key and
// text (two 32-bit little-endian numbers), then the key and the text as
// stored, the whole compressed as one zlib stream. Nothing is escaped, and
// compression cuts the bytes that cross into the page several times over.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

struct z_stream_s;

namespace veskora {

// Takes the compressed body piece by piece.
using ByteSink = std::function<bool(const char*, std::size_t)>;

class FramedEntriesWriter {
 public:
  explicit FramedEntriesWriter(ByteSink sink);
  ~FramedEntriesWriter();
  FramedEntriesWriter(const FramedEntriesWriter&) = delete;
  FramedEntriesWriter& operator=(const FramedEntriesWriter&) = delete;

  // False once the sink refused a piece or an entry is over 4 GB; then
  // nothing more is written and the body stays unfinished (the reader sees it broken).
  bool add(std::string_view key, std::string_view value);
  // Ends the stream; false when it could not be ended.
  bool finish();

 private:
  bool feed(const void* data, std::size_t size, int flush);

  ByteSink sink_;
  std::unique_ptr<z_stream_s> z_;
  bool ok_ = true;
};

// A sink into a socket; false once the reader went away (no SIGPIPE).
ByteSink socket_sink(int fd);

}  // namespace veskora
