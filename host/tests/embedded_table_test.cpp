/*
 * Checks the path a UI file takes from a folder on disk into compressed blobs and back. The first
 * test builds a small folder, collects it into entries that point at shared blobs, and
 * decompresses each one again. The second walks the real UI build and compares it with the table
 * linked into the host, in both directions. Both leave out what lies under web-only.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "asset_table.h"
#include "assets.h"
#include "embed/embed.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes unchanged for the comparison; a file that cannot be opened reads as
// an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  // The temporary stream is closed at the end of this statement, so the file is complete when the
  // function returns.
  std::ofstream(p, std::ios::binary) << data;
}

TEST(Embedder, CollectsSortedPathsAndSharesIdenticalContent) {
  // The process id keeps test processes running side by side apart, and the removal below clears
  // what an earlier run may have left.
  fs::path root = fs::temp_directory_path() / ("veskora-embed-" + std::to_string(::getpid()));
  fs::remove_all(root);
  std::string big(200000, 'x');
  // Breaks up the run of x with varying bytes: position 7 gets 7, position 252 gets 1.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i % 251);
  spit(root / "index.html", "<p>same</p>");
  spit(root / "knowledge.html", "<p>same</p>");
  spit(root / "legal/terms.html", "<p>terms</p>");
  spit(root / "assets/app.js", big);
  spit(root / "empty.txt", "");
  spit(root / "web-only/engine/worker.js", "browser only");

  auto bundle = veskora::embed::collect(root, 5);
  std::vector<std::string> paths;
  for (const auto& e : bundle.entries) paths.push_back(e.path);
  // Six files were written but five are listed, because the one under web-only is skipped.
  EXPECT_EQ(paths, (std::vector<std::string>{"/assets/app.js", "/empty.txt", "/index.html", "/knowledge.html",
                                             "/legal/terms.html"}));
  EXPECT_EQ(bundle.blobs.size(), 4u) << "index.html and knowledge.html share one blob";
  EXPECT_EQ(bundle.entries[2].blob, bundle.entries[3].blob);

  // Every entry decompresses back to its file.
  for (const auto& e : bundle.entries) {
    const std::string& blob = bundle.blobs[e.blob];
    auto back = veskora::assets::decompress(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), e.size);
    ASSERT_TRUE(back.has_value()) << e.path;
    // The leading slash is dropped first, since joining an absolute path would replace root
    // instead of extending it.
    EXPECT_EQ(*back, slurp(root / e.path.substr(1))) << e.path;
  }
  // A cut-off stream or a wrong size is refused, never half-read. (Brotli has
  // no checksum, so a flipped byte inside a stream is not detectable here.)
  std::string cut = bundle.blobs[bundle.entries[0].blob];
  // Entry 0 is /assets/app.js, the first path in sorted order and the 200000-byte file.
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(veskora::assets::decompress(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), big.size()));
  const std::string& ok = bundle.blobs[bundle.entries[0].blob];
  EXPECT_FALSE(
      veskora::assets::decompress(reinterpret_cast<const unsigned char*>(ok.data()), ok.size(), big.size() - 1));
  fs::remove_all(root);
}

// The table linked into the host holds every file of the UI build, byte for byte.
TEST(EmbeddedTable, RoundTripsEveryFileOfTheUiBuild) {
  fs::path dist = VESKORA_UI_DIST_DIR;
  ASSERT_TRUE(fs::exists(dist / "index.html")) << "the UI build is missing at " << dist;
  veskora::assets::TableSource source(veskora::assets::embedded_assets());
  std::size_t files = 0;
  std::set<std::uint32_t> blobs;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    std::string path = "/" + fs::relative(e.path(), dist).generic_string();
    // Matches only at position 0, so this is a prefix test.
    if (path.rfind("/web-only/", 0) == 0) {
      EXPECT_FALSE(source.read(path).has_value()) << path << " is for the browser build only";
      continue;
    }
    ++files;
    auto got = source.read(path);
    ASSERT_TRUE(got.has_value()) << path;
    EXPECT_EQ(*got, slurp(e.path())) << path;
  }
  const auto& table = source.table();
  // The walk shows that no file is missing from the table; equal counts show that the table holds
  // nothing beyond them.
  EXPECT_EQ(table.entry_count, files);
  // Strictly rising paths mean both sorted order and no duplicates.
  for (std::size_t i = 1; i < table.entry_count; ++i)
    EXPECT_LT(std::string(table.entries[i - 1].path), std::string(table.entries[i].path));
  // The route pages are copies of one shell, so they must share a blob.
  for (std::size_t i = 0; i < table.entry_count; ++i) blobs.insert(table.entries[i].blob);
  EXPECT_LT(blobs.size(), table.entry_count);
  EXPECT_EQ(source.resolve("/capture").status, 200);
  EXPECT_EQ(source.resolve("/no-such-page").status, 404);
}

}  // namespace
