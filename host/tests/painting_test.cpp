// GPU or CPU painting from what a device folder holds.
#include "platform/linux/painting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace veskora::platform::linux_shell {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each case, removed with everything in it when the object goes out of
// scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "veskora-dri-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, hence the non-const data pointer.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Case {
  const char* what;
  std::vector<std::string> entries;  // files made in the folder
  Painting expected;
};

// A render node is the prefix renderD followed by digits only, at the very start of the name; a
// card alone does not count.
TEST(Painting, FollowsTheRenderNodesOfTheDeviceFolder) {
  const Case cases[] = {
      {"an empty folder", {}, Painting::Cpu},
      {"a display card only", {"card0"}, Painting::Cpu},
      {"a render node", {"renderD128"}, Painting::Gpu},
      {"a card and a render node", {"card0", "renderD128"}, Painting::Gpu},
      {"one of several render nodes", {"renderD128", "renderD129"}, Painting::Gpu},
      {"the prefix alone", {"renderD"}, Painting::Cpu},
      {"a prefix with a suffix that is no number", {"renderD12x", "renderDx"}, Painting::Cpu},
      {"a name that only contains the prefix", {"by-path-renderD128"}, Painting::Cpu},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // Ordinary one-byte files take the place of device nodes, so the expected choice rests on
    // names alone.
    for (const auto& name : c.entries) std::ofstream(dir.path() / name).put('\0');
    EXPECT_EQ(choose_painting(dir.path()), c.expected) << c.what;
  }
}

// A missing folder, or a path that is no folder, must give the CPU answer instead of an exception.
TEST(Painting, NoDeviceFolderMeansCpu) {
  TempDir dir;
  EXPECT_EQ(choose_painting(dir.path() / "dri"), Painting::Cpu);
  // a file where the folder should be
  std::ofstream(dir.path() / "file").put('\0');
  EXPECT_EQ(choose_painting(dir.path() / "file"), Painting::Cpu);
}

}  // namespace
}  // namespace veskora::platform::linux_shell
