#pragma once
// Release material made with the real tools (minisign, tar, gzip), so the
// updater is tested against what the release tooling produces.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace veskora::testing {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A fresh scratch directory, removed with the object.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "veskora-update-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path = tmpl;
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

struct KeyPair {
  std::filesystem::path public_file, secret_file;
  std::string public_text() const { return read_file(public_file); }
};

inline KeyPair make_keypair(const std::filesystem::path& dir, const std::string& name) {
  KeyPair k{dir / (name + ".pub"), dir / (name + ".key")};
  run("minisign -G -f -W -p " + quote(k.public_file) + " -s " + quote(k.secret_file));
  return k;
}

// The .minisig text for `file`, prehashed unless `legacy`.
inline std::string sign(const KeyPair& key, const std::filesystem::path& file, const std::string& trusted_comment,
                        bool legacy = false) {
  std::filesystem::path sig = file.string() + ".minisig";
  run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quote(key.secret_file) + " -m " + quote(file) +
      " -x " + quote(sig) + " -t " + quote(trusted_comment));
  return read_file(sig);
}

// A .tar.gz of the listed entries of `dir` (names relative to it).
inline std::string tar_gz(const std::filesystem::path& dir, const std::string& entries) {
  std::filesystem::path out = dir / "package.tar.gz";
  run("tar -C " + quote(dir) + " -czf " + quote(out) + " " + entries);
  return read_file(out);
}

}  // namespace veskora::testing
