/*
 * Scans the DRI directory and picks the GPU at the first render node this process can both read
 * and write, or the CPU when it finds none.
 */
#include "platform/linux/painting.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace veskora::platform::linux_shell {
namespace {

// "renderD128" and the like; "card0" is the display side, of no use for painting.
bool is_render_node(const std::string& name) {
  constexpr std::string_view kPrefix = "renderD";
  // The length test refuses a bare "renderD", since all_of holds on an empty range.
  if (name.size() <= kPrefix.size() || !name.starts_with(kPrefix)) return false;
  return std::all_of(name.begin() + kPrefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Painting choose_painting(const std::filesystem::path& dri_dir) {
  std::error_code error;
  // A missing or unreadable directory sets error, which ends the loop and means the CPU.
  for (std::filesystem::directory_iterator it(dri_dir, error), end; !error && it != end; it.increment(error)) {
    if (!is_render_node(it->path().filename().string())) continue;
    if (::access(it->path().c_str(), R_OK | W_OK) == 0) return Painting::Gpu;
  }
  return Painting::Cpu;
}

}  // namespace veskora::platform::linux_shell
