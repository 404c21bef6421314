#pragma once

#include <string>

namespace veskora::platform::linux_shell {

// The page side of the bridge, injected at document start into top-level
// pages of the app scheme. `nonce` ties every message to this script: a frame
// that did not get the script cannot forge a call.
std::string bridge_script(const std::string& nonce, const std::string& version);

}  // namespace veskora::platform::linux_shell
