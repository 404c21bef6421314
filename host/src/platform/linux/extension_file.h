#pragma once
// The web-process extension travels inside the executable, so that every way
// the app is installed or updated (a package, a lone executable, a
// self-update that replaces only the executable) has the extension of its
// own version. WebKit loads extensions from a folder: the bytes are written
// once per version into the user's runtime folder.

#include <string>

namespace veskora::platform::linux_shell {

// The folder holding this executable's extension (written there first when
// missing or different); empty when it could not be written.
std::string extension_folder(const std::string& identifier);

}  // namespace veskora::platform::linux_shell
