// The update parsers' fuzz seeds, run through their targets as a regression test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" int fuzz_update_manifest(const uint8_t* data, std::size_t size);
extern "C" int fuzz_minisign(const uint8_t* data, std::size_t size);

// Each target keeps an entry name that is already defined. Without this, both includes would
// define LLVMFuzzerTestOneInput in one translation unit.
#define VESKORA_FUZZ_ENTRY fuzz_update_manifest
#include "update_manifest_fuzz.cpp"
#undef VESKORA_FUZZ_ENTRY
#define VESKORA_FUZZ_ENTRY fuzz_minisign
#include "minisign_fuzz.cpp"

namespace {

void run_corpus(const char* name, int (*target)(const uint8_t*, std::size_t)) {
  std::filesystem::path dir = std::filesystem::path(VESKORA_FUZZ_CORPUS) / name;
  // Leaves the function before directory_iterator would throw on a missing directory. A directory
  // that exists but is empty passes with no seed run.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string s = bytes.str();
    SCOPED_TRACE(entry.path().filename().string());
    // The pointer is into s, which lives until the end of this iteration, so a target must not
    // keep it.
    EXPECT_EQ(target(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0);
  }
}

TEST(FuzzCorpus, UpdateManifest) { run_corpus("update_manifest", fuzz_update_manifest); }
TEST(FuzzCorpus, Minisign) { run_corpus("minisign", fuzz_minisign); }

}  // namespace
