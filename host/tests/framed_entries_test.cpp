/*
 * Checks a framed byte format that carries key and text entries in order and closes with an end
 * frame. The writer pushes pieces into a sink, and the reader pulls exact amounts from a source
 * and hands each entry to a callback. Either side can stop the transfer by returning false. The
 * tests join the two through a string or a socket pair, and a read counts as whole only if the end
 * frame arrives and nothing follows it.
 */
#include "framed_entries.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "collection_store.h"

namespace {

using veskora::Entry;
using veskora::FramedEnd;
using veskora::FramedEntriesWriter;

// With finish set to false the body lacks its end frame, as if the sender had stopped between two
// entries.
std::string write_body(const std::vector<Entry>& entries, bool finish = true) {
  std::string body;
  FramedEntriesWriter writer([&](const char* p, std::size_t n) {
    body.append(p, n);
    return true;
  });
  for (const auto& [k, v] : entries) EXPECT_TRUE(writer.add(k, v));
  if (finish) EXPECT_TRUE(writer.finish());
  return body;
}

// `body` given `piece` bytes at most per call of the source, as a socket may.
FramedEnd read_body(const std::string& body, std::vector<Entry>& out, std::size_t piece = SIZE_MAX) {
  std::size_t at = 0;
  // Keeps the source's contract: fill all of size or return false. With pieces of 7, a request for
  // 20 bytes is met by copies of 7, 7 and 6.
  auto source = [&](char* data, std::size_t size) {
    while (size > 0) {
      if (at == body.size()) return false;
      std::size_t n = std::min({size, piece, body.size() - at});
      body.copy(data, n, at);
      at += n;
      data += n;
      size -= n;
    }
    return true;
  };
  return veskora::read_framed_entries(source, [&](std::string_view k, std::string_view v) {
    out.emplace_back(k, v);
    return true;
  });
}

// Makes keys and texts of varying length; number 2 is "k/c/2" with the text [{"q":"14"}].
std::vector<Entry> many_entries() {
  std::vector<Entry> many;
  for (int i = 0; i < 3000; ++i)
    many.emplace_back("k/c/" + std::to_string(i), "[{\"q\":\"" + std::to_string(i * 7) + "\"}]");
  return many;
}

TEST(FramedEntries, GivesBackEveryEntryExactlyAndInOrder) {
  std::string big(3 << 20, 'x');
  // Ends the 3 MB text in multi-byte UTF-8, so a length counted in characters instead of bytes
  // would show up.
  big += "data:image/png;base64,\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x90\x9d";
  const std::vector<std::vector<Entry>> cases = {
      {},
      {{"v", "2"}},
      {{"empty", ""}, {"", "a text under an empty key"}, {"k/n/a", "[{\"t\":\"间隔重复 \\\"quoted\\\"\\n\"}]"}},
      {{"k/n/big", big}, {"o/n", "[\"big\"]"}},
      many_entries(),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string body = write_body(cases[i]);
    // The large piece size serves each request in one copy; the 7-byte one makes the source
    // assemble longer requests from several.
    for (std::size_t piece : {std::size_t{1} << 20, std::size_t{7}}) {
      if (piece == 7 && body.size() > (1u << 20)) continue;  // byte by byte a 3 MB text only costs time
      std::vector<Entry> got;
      EXPECT_EQ(read_body(body, got, piece), FramedEnd::Whole) << "case " << i;
      EXPECT_EQ(got, cases[i]) << "case " << i << ", pieces of " << piece;
    }
  }
}

TEST(FramedEntries, ABodyCutShortOrRunOnIsBroken) {
  const std::vector<Entry> entries = {{"v", "2"}, {"k/n/a", "[1,2,3]"}};
  const std::string whole = write_body(entries);
  struct Case {
    const char* what;
    std::string body;
  };
  // The cases after the first cut or extend the same complete body, so the damage is the only
  // difference.
  const std::vector<Case> cases = {
      {"no end frame: a read that failed between entries", write_body(entries, false)},
      {"cut inside the end frame", whole.substr(0, whole.size() - 3)},
      {"cut inside a text", whole.substr(0, 8 + 1 + 8 + 5 + 2)},
      {"cut inside a head", whole.substr(0, 4)},
      {"bytes after the end frame", whole + "x"},
  };
  for (const auto& c : cases) {
    std::vector<Entry> got;
    EXPECT_EQ(read_body(c.body, got), FramedEnd::Broken) << c.what;
  }
  // Even a body without entries needs its end frame, as the empty case in the round-trip test has.
  std::vector<Entry> none;
  EXPECT_EQ(read_body("", none), FramedEnd::Broken) << "an empty body is not an empty collection";
}

TEST(FramedEntries, TheReaderCanStopTheRead) {
  std::string body = write_body(many_entries());
  std::size_t at = 0;
  int seen = 0;
  auto end = veskora::read_framed_entries(
      [&](char* data, std::size_t size) {
        if (body.size() - at < size) return false;
        body.copy(data, size, at);
        at += size;
        return true;
      },
      [&](std::string_view, std::string_view) { return ++seen < 10; });
  EXPECT_EQ(end, FramedEnd::Broken);
  EXPECT_EQ(seen, 10);
}

TEST(FramedEntries, CrossesASocketWhileTheOtherSideReads) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  const std::vector<Entry> entries = many_entries();
  // Writes from a second thread because a socket buffer is limited: one thread doing both could
  // block in the write with nobody reading. The end is closed after finish, so the reader meets
  // the end of the stream right behind the end frame.
  std::thread writer([&] {
    FramedEntriesWriter body(veskora::socket_sink(ends[1]));
    for (const auto& [k, v] : entries) body.add(k, v);
    EXPECT_TRUE(body.finish());
    ::close(ends[1]);
  });
  std::vector<Entry> got;
  auto end = veskora::read_framed_entries(veskora::fd_source(ends[0]), [&](std::string_view k, std::string_view v) {
    got.emplace_back(k, v);
    return true;
  });
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(end, FramedEnd::Whole);
  EXPECT_EQ(got, entries);
}

TEST(FramedEntries, StopsWhenTheReaderGoesAway) {
  std::string big(4 << 20, 'n');
  int pieces = 0;
  // Accepts the first piece and refuses the second. The count of 2 at the end proves that the sink
  // is not called again after its refusal.
  FramedEntriesWriter refusing([&](const char*, std::size_t) { return ++pieces < 2; });
  EXPECT_TRUE(refusing.add("v", "2")) << "a small entry waits in the buffer";
  EXPECT_FALSE(refusing.add("k/n/big", big));
  EXPECT_FALSE(refusing.add("v", "2")) << "nothing more after a refusal";
  EXPECT_FALSE(refusing.finish());
  EXPECT_EQ(pieces, 2);

  // The same situation with a real socket: the peer is closed before anything is written, so
  // sending fails and add must report it.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  ::close(ends[0]);
  // without MSG_NOSIGNAL this would end the test process with SIGPIPE
  FramedEntriesWriter into_socket(veskora::socket_sink(ends[1]));
  EXPECT_FALSE(into_socket.add("k/n/big", big));
  ::close(ends[1]);
}

}  // namespace
