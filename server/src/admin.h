#pragma once
#include <string>
#include <vector>

namespace veskora::server {

// `veskora-server snapshot list|restore …`: returns the exit status.
int run_admin(const std::vector<std::string>& args);

}  // namespace veskora::server
