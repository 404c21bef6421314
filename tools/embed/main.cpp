// veskora-embed DIST_DIR OUT.cpp — run by the build whenever the UI build changes.
#include "embed/embed.h"

#include <cstdio>
#include <exception>

// Collects the directory into a bundle, writes it as C++ and prints totals. It exits with 2 for a
// wrong argument count, 1 when a std::exception is thrown and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: veskora-embed DIST_DIR OUT.cpp\n");
    return 2;
  }
  try {
    auto bundle = veskora::embed::collect(argv[1]);
    veskora::embed::write_cpp(bundle, argv[2]);
    // Summed over blobs, not entries, so identical files count once.
    std::size_t stored = 0;
    for (const auto& b : bundle.blobs) stored += b.size();
    std::printf("veskora-embed: %zu files, %zu blobs, %zu bytes compressed\n", bundle.entries.size(),
                bundle.blobs.size(), stored);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veskora-embed: %s\n", e.what());
    return 1;
  }
  return 0;
}
