/*
 * Draws a test image by running ImageMagick's convert and returns the bytes of the file it wrote.
 * The file exists only during the call.
 */
#include "support/render.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace veskora::testing {

std::string render(const TextImage& spec) {
  static std::atomic<int> counter{0};
  namespace fs = std::filesystem;
  // The process id and the atomic counter keep names apart between test programs and between
  // threads.
  fs::path out = fs::temp_directory_path() /
                 ("veskora-render-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "." + spec.format);
  // Arguments go to convert directly, never through a shell.
  std::vector<std::string> args = {"convert",
                                   "-background",
                                   spec.background,
                                   "-fill",
                                   spec.foreground,
                                   "-font",
                                   "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                   "-pointsize",
                                   std::to_string(spec.point_size)};
  if (!spec.size.empty()) args.insert(args.end(), {"-size", spec.size, "-gravity", "center"});
  // Without text a plain canvas is drawn, which needs the size set just before it.
  args.push_back(spec.text.empty() ? "xc:" + spec.background : "label:" + spec.text);
  // The border adds 24 pixels on each side, so a 600x200 canvas becomes 648x248.
  args.insert(args.end(), {"-bordercolor", spec.background, "-border", "24", out.string()});
  std::vector<char*> argv;
  // These pointers lead into args, which must not change from here on.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int status = -1;
  // If the program cannot be started, status stays -1, so the check below catches that as well as
  // a failing exit.
  if (posix_spawnp(&pid, "convert", nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0) << "convert failed for " << spec.text;
  std::ifstream in(out, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  fs::remove(out);
  return bytes.str();
}

}  // namespace veskora::testing
