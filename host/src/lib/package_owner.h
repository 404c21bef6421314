#pragma once
// A copy installed by the system's package manager (the .deb) must be
// updated by it: the in-app updater never replaces a file the package owns.
// The package marks itself with PREFIX/share/veskora/package-manager beside
// PREFIX/bin/veskora; its first line says how to update.

#include <optional>
#include <string>

namespace veskora {

// The refusal text when `executable` belongs to a package; nullopt otherwise.
std::optional<std::string> package_manager_notice(const std::string& executable);

}  // namespace veskora
