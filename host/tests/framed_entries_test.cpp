#include "framed_entries.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "collection_store.h"

namespace {

using veskora::Entry;
using veskora::FramedEntriesWriter;

// Inflated on its own; `whole` is false when the stream was cut short.
std::string inflate_all(const std::string& in, bool* whole) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::string out;
  char buf[4096];
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc == Z_OK);
  *whole = rc == Z_STREAM_END;
  inflateEnd(&z);
  return out;
}

// Taken apart on its own: two little-endian lengths, key, text.
std::vector<Entry> unframe(const std::string& body) {
  std::vector<Entry> out;
  auto length = [&](std::size_t at) {
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(body[at + i])) << (8 * i);
    return std::size_t{n};
  };
  for (std::size_t at = 0; at < body.size();) {
    if (at + 8 > body.size()) {
      ADD_FAILURE() << "a head cut short at " << at;
      break;
    }
    std::size_t k = length(at), v = length(at + 4);
    if (at + 8 + k + v > body.size()) {
      ADD_FAILURE() << "an entry runs past the body at " << at;
      break;
    }
    out.emplace_back(body.substr(at + 8, k), body.substr(at + 8 + k, v));
    at += 8 + k + v;
  }
  return out;
}

TEST(FramedEntries, GivesBackEveryEntryExactlyAndInOrder) {
  std::string big(3 << 20, 'x');
  big += "data:image/png;base64,\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x90\x9d";
  std::vector<Entry> many;
  for (int i = 0; i < 3000; ++i)
    many.emplace_back("k/c/" + std::to_string(i), "[{\"q\":\"" + std::to_string(i * 7) + "\"}]");
  const std::vector<std::vector<Entry>> cases = {
      {},
      {{"v", "2"}},
      {{"empty", ""}, {"", "a text under an empty key"}, {"k/n/a", "[{\"t\":\"间隔重复 \\\"quoted\\\"\\n\"}]"}},
      {{"k/n/big", big}, {"o/n", "[\"big\"]"}},
      many,
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string body;
    FramedEntriesWriter writer([&](const char* p, std::size_t n) {
      body.append(p, n);
      return true;
    });
    for (const auto& [k, v] : cases[i]) ASSERT_TRUE(writer.add(k, v));
    ASSERT_TRUE(writer.finish());
    bool whole = false;
    EXPECT_EQ(unframe(inflate_all(body, &whole)), cases[i]) << "case " << i;
    EXPECT_TRUE(whole) << "case " << i;
  }
}

TEST(FramedEntries, AnUnfinishedBodyIsNoWholeStream) {
  std::string body;
  FramedEntriesWriter writer([&](const char* p, std::size_t n) {
    body.append(p, n);
    return true;
  });
  ASSERT_TRUE(writer.add("v", "2"));
  // a read that failed half-way: no finish
  bool whole = true;
  inflate_all(body, &whole);
  EXPECT_FALSE(whole);
}

TEST(FramedEntries, StopsWhenTheReaderGoesAway) {
  // text that does not shrink much, so the body outgrows a socket's buffer
  std::string noise;
  std::uint32_t seed = 7;
  for (int i = 0; i < (4 << 20); ++i) noise.push_back(static_cast<char>((seed = seed * 1664525 + 1013904223) >> 24));

  int pieces = 0;
  FramedEntriesWriter refusing([&](const char*, std::size_t) { return ++pieces < 3; });
  EXPECT_FALSE(refusing.add("k/n/noise", noise));
  EXPECT_FALSE(refusing.add("v", "2")) << "nothing more after a refusal";
  EXPECT_FALSE(refusing.finish());
  EXPECT_EQ(pieces, 3);

  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  ::close(ends[0]);
  // without MSG_NOSIGNAL this would end the test process with SIGPIPE
  FramedEntriesWriter into_socket(veskora::socket_sink(ends[1]));
  EXPECT_FALSE(into_socket.add("k/n/noise", noise));
  ::close(ends[1]);
}

}  // namespace
