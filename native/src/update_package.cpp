// The release package (a gzip-compressed tar archive) and the atomic
// replacement of the installed executable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "veskora/update.h"

namespace veskora::update {
namespace {

// Unpacks in pieces of 64 KiB and checks the total before each append, so a small package that
// swells enormously is stopped at the limit instead of filling memory.
Expected<std::string> gunzip(std::string_view in, uint64_t limit) {
  using E = Expected<std::string>;
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer. Once this
  // succeeds, each way out must call inflateEnd or the decoder state leaks.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return E::failure("cannot start decompressing the package");
  std::string out;
  // next_in may be declared non-const, hence the cast; inflate only reads the input.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buf[64 * 1024];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return E::failure("the package is not a valid gzip archive");
    }
    std::size_t produced = sizeof buf - z.avail_out;
    if (out.size() + produced > limit) {
      inflateEnd(&z);
      return E::failure("the package unpacks to more than the size limit");
    }
    out.append(buf, produced);
    if (rc == Z_OK && produced == 0 && z.avail_in == 0) {
      inflateEnd(&z);
      return E::failure("the package archive is truncated");
    }
  }
  inflateEnd(&z);
  return out;
}

// Reads a tar number: 0000755 and a NUL give 493. A field without digits, or with other characters
// after them, gives no value.
std::optional<uint64_t> octal(std::string_view field) {
  // Space- or NUL-padded octal digits.
  uint64_t v = 0;
  bool any = false;
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    // A v above this bound would lose its top bits when multiplied by 8.
    if (v > (UINT64_MAX >> 3)) return std::nullopt;
    v = v * 8 + static_cast<uint64_t>(field[i] - '0');
    any = true;
  }
  for (; i < field.size(); ++i)
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  return any ? std::optional(v) : std::nullopt;
}

// A name that fills its field has no NUL; find then gives npos and substr keeps the whole field.
std::string_view cstr(std::string_view field) { return field.substr(0, field.find('\0')); }

bool checksum_ok(std::string_view header) {
  auto stored = octal(header.substr(148, 8));
  if (!stored) return false;
  uint64_t sum = 0;
  // Tar defines the sum with the checksum field itself, bytes 148 to 155, counted as eight spaces.
  for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  return sum == *stored;
}

}  // namespace

// Unpacks everything, then walks the headers; the first entry with the name decides the result. It
// returns a copy because the unpacked archive ends with this call.
Expected<std::string> extract_member(std::string_view tar_gz, std::string_view member, uint64_t limit) {
  using E = Expected<std::string>;
  auto tar = gunzip(tar_gz, limit);
  if (!tar) return E::failure(tar.error());
  std::string_view t = *tar;
  std::size_t at = 0;
  std::string long_name;  // from a GNU 'L' entry, for the next header
  while (at + 512 <= t.size()) {
    std::string_view h = t.substr(at, 512);
    if (h.find_first_not_of('\0') == std::string_view::npos) break;  // end of archive
    if (!checksum_ok(h)) return E::failure("the package archive has a damaged header");
    auto size = octal(h.substr(124, 12));
    if (!size) return E::failure("the package archive has a damaged header");
    std::size_t data_at = at + 512;
    // The loop condition keeps data_at within t, so the subtraction cannot wrap, and a huge size
    // is caught without an addition that could overflow.
    if (*size > t.size() - data_at) return E::failure("the package archive is truncated");
    char type = h[156];
    // A long name serves one header only, so it is taken out and cleared before the next.
    std::string name = std::move(long_name);
    long_name.clear();
    if (name.empty()) {
      name = std::string(cstr(h.substr(0, 100)));
      // ustar splits long paths: prefix pkg and name veskora become pkg/veskora.
      if (h.substr(257, 5) == "ustar") {
        std::string prefix(cstr(h.substr(345, 155)));
        if (!prefix.empty()) name = prefix + "/" + name;
      }
    }
    if (type == 'L') {
      long_name = std::string(cstr(t.substr(data_at, *size)));
    } else {
      std::string_view n = name;
      while (n.starts_with("./")) n.remove_prefix(2);
      if (n == member) {
        // '0' and NUL both mark a regular file. A link or folder with the wanted name is an error,
        // not skipped.
        if (type != '0' && type != '\0')
          return E::failure("the package's `" + std::string(member) + "` is not a regular file");
        return std::string(t.substr(data_at, *size));
      }
    }
    // Data is padded to whole blocks: a size of 513 advances by 1024, and a size of 0 by nothing.
    at = data_at + (*size + 511) / 512 * 512;
  }
  return E::failure("the package does not contain `" + std::string(member) + "`");
}

Expected<bool> replace_file_atomically(const std::string& target, std::string_view contents) {
  using E = Expected<bool>;
  namespace fs = std::filesystem;
  fs::path path(target);
  // The temporary file shares the target's folder because rename cannot cross file systems.
  fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::random_device rd;
  std::string temp = (dir / ("." + path.filename().string() + ".update-" + std::to_string(rd()))).string();

  auto sys_error = [](const std::string& what) { return what + ": " + std::strerror(errno); };
  // O_EXCL makes open fail if the name is taken, so no existing file or link is written through.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return E::failure(sys_error("cannot write beside the executable"));
  auto fail = [&](const std::string& what) {
    // The message is built first because close and unlink may change errno.
    std::string message = sys_error(what);
    ::close(fd);
    ::unlink(temp.c_str());
    return E::failure(message);
  };
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write the new executable");
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // fchmod ignores the umask, so the mode is exactly 0755.
  if (::fchmod(fd, 0755) != 0) return fail("cannot make the new executable runnable");
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (::fsync(fd) != 0) return fail("cannot flush the new executable");
  // fail is not used from here on, as it would close fd a second time.
  if (::close(fd) != 0) {
    std::string message = sys_error("cannot close the new executable");
    ::unlink(temp.c_str());
    return E::failure(message);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    std::string message = sys_error("cannot replace the executable");
    ::unlink(temp.c_str());
    return E::failure(message);
  }
  // The rename is durable only once the directory entry is on disk.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace veskora::update
