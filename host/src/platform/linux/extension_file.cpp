#include "extension_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

namespace veskora::platform::linux_shell {

// host/cmake/embed_file.cmake, from the built veskora_page_extension
extern const unsigned char page_extension[];
extern const std::size_t page_extension_size;

namespace {

constexpr char kFile[] = "veskora-page.so";

std::string_view bytes() { return {reinterpret_cast<const char*>(page_extension), page_extension_size}; }

// Names the folder after the content: two versions never share one.
std::string fingerprint(std::string_view data) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : data) h = (h ^ c) * 1099511628211ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

bool holds(const std::string& path, std::string_view data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return found == data;
}

// Beside the target, then renamed over it: a web process starting meanwhile
// sees the whole file or none (the temporary name does not end in .so).
bool write_file(const std::string& path, std::string_view data) {
  std::string temp = path + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t at = 0; ok && at < data.size();) {
    ssize_t n = ::write(fd, data.data() + at, data.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += static_cast<std::size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

std::string extension_folder(const std::string& identifier) {
  std::string_view data = bytes();
  // the runtime folder is the user's own (GLib falls back to the cache folder)
  std::string folder = std::string(g_get_user_runtime_dir()) + "/" + identifier + "/web-extension-" + fingerprint(data);
  std::string path = folder + "/" + kFile;
  if (holds(path, data)) return folder;
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return {};
  return write_file(path, data) ? folder : std::string();
}

}  // namespace veskora::platform::linux_shell
