// Replays every seed (and every crash input saved next to them) through the
// fuzz target as an ordinary test, with whatever compiler built it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "targets.h"

namespace fs = std::filesystem;

TEST(FuzzSeeds, BridgeMessages) {
  fs::path dir = fs::path(VESKORA_FUZZ_CORPUS) / "bridge";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(veskora_fuzz_bridge(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) << entry.path();
  }
}
