/*
 * Turns the first line of a marker file into a refusal text; a marker that cannot be opened counts
 * as no package.
 */
#include "package_owner.h"

#include <filesystem>
#include <fstream>

namespace veskora {

std::optional<std::string> package_manager_notice(const std::string& executable) {
  namespace fs = std::filesystem;
  // /usr/bin/veskora leads to /usr/share/veskora/package-manager.
  fs::path marker = fs::path(executable).parent_path().parent_path() / "share/veskora/package-manager";
  std::ifstream in(marker);
  if (!in) return std::nullopt;
  std::string how;
  std::getline(in, how);
  if (how.empty()) how = "请用系统的软件包管理器更新";
  return "此安装由软件包管理器管理: " + how;
}

}  // namespace veskora
