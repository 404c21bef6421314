#pragma once
// The command-line modes of the veskora program, for users and scripts:
//   veskora ocr FILE…     prints the recognised text of each image
//   veskora collect URL   prints the fetched page as JSON
//   veskora --version, veskora --help
// They run the same commands as the bridge, without a window or a display.

#include <optional>
#include <ostream>

namespace veskora {

// The exit code when argv names a command-line mode; nullopt otherwise, so
// the caller starts the desktop shell.
std::optional<int> run_command_line(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace veskora
