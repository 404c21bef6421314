// Replays every seed (and every crash input saved next to them) through the
// fuzz targets as an ordinary test, with whatever compiler built it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "targets.h"

namespace fs = std::filesystem;

namespace {

void replay(const char* corpus, bool (*target)(const std::uint8_t*, std::size_t)) {
  fs::path dir = fs::path(VESKORA_FUZZ_CORPUS) / corpus;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) << entry.path();
  }
}

TEST(FuzzSeeds, SnapshotParser) { replay("snapshot", veskora_fuzz_snapshot); }
TEST(FuzzSeeds, RequestHandling) { replay("request", veskora_fuzz_request); }

}  // namespace
