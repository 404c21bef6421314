// Every seed of the fuzz corpora, run through the fuzz targets as a
// regression test with any compiler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// C linkage and these names must match what corpus_entries.cpp produces through
// VESKORA_FUZZ_ENTRY, or the link fails.
extern "C" int fuzz_data_url(const uint8_t* data, std::size_t size);
extern "C" int fuzz_image_header(const uint8_t* data, std::size_t size);

namespace {

void run_corpus(const char* name, int (*target)(const uint8_t*, std::size_t)) {
  std::filesystem::path dir = std::filesystem::path(VESKORA_FUZZ_CORPUS) / name;
  // Counted so that an empty corpus directory fails instead of passing with nothing run.
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string s = bytes.str();
    SCOPED_TRACE(entry.path().filename().string());
    // A target that finishes returns 0; a broken property traps instead, which ends the whole test
    // process and not just this seed.
    EXPECT_EQ(target(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 0);
    ++seeds;
  }
  EXPECT_GT(seeds, 0) << "no seeds in " << dir;
}

TEST(FuzzCorpus, DataUrl) { run_corpus("data_url", fuzz_data_url); }
TEST(FuzzCorpus, ImageHeader) { run_corpus("image_header", fuzz_image_header); }

}  // namespace
