/*
 * Checks that the page extension embedded in the host is written to a folder under the runtime
 * directory and restored when the file there differs. The test compares the file with the embedded
 * bytes, then damages it in several ways and asks for the folder again.
 */
#include "platform/linux/extension_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace veskora::platform::linux_shell {
extern const unsigned char page_extension[];
extern const std::size_t page_extension_size;
}  // namespace veskora::platform::linux_shell

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One runtime folder for the process: GLib reads the variable once.
const fs::path& runtime() {
  static const fs::path dir = [] {
    // A writable array, because mkdtemp replaces the X characters in place.
    char name[] = "/tmp/veskora-extension-test-XXXXXX";
    fs::path d = ::mkdtemp(name);
    ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
    return d;
  }();
  return dir;
}

TEST(ExtensionFile, WritesTheEmbeddedExtensionAndReplacesAnyOtherFileInItsPlace) {
  using veskora::platform::linux_shell::extension_folder;
  // Built with an explicit length, since a binary may contain zero bytes.
  const std::string embedded(reinterpret_cast<const char*>(veskora::platform::linux_shell::page_extension),
                             veskora::platform::linux_shell::page_extension_size);
  ASSERT_EQ(embedded.substr(0, 4),
            "\x7f"
            "ELF");
  // Must come before the first extension_folder call, because it sets XDG_RUNTIME_DIR.
  const fs::path base = runtime();

  std::string folder = extension_folder("test.app");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::path(folder).parent_path(), base / "test.app");
  const fs::path file = fs::path(folder) / "veskora-page.so";
  EXPECT_EQ(read_file(file), embedded);
  EXPECT_EQ(fs::directory_iterator(folder)->path(), file) << "nothing else for WebKit to load";

  struct Case {
    const char* what;
    std::string content;
  };
  // The second case keeps the original length, so comparing sizes alone would not notice it.
  const Case cases[] = {
      {"cut short by a crash", embedded.substr(0, embedded.size() / 2)},
      {"overwritten", std::string(embedded.size(), 'x')},
      {"emptied", ""},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    // The folder name must stay the same while the content is put back.
    EXPECT_EQ(extension_folder("test.app"), folder) << c.what;
    EXPECT_EQ(read_file(file), embedded) << c.what;
  }
  fs::remove_all(base);
}

}  // namespace
