#pragma once
// One Screenshot request to the desktop portal over the session bus:
// non-interactive, answered by the portal's Response signal.

#include <string>

#include "veskora/expected.h"

namespace veskora::platform::linux_shell {

// The picture's URI, or why there is none: the portal is missing, refused,
// was cancelled, or gave no answer within `answer_seconds` (it may ask the
// user first). Blocks the calling thread; never enters the UI loop.
Expected<std::string> portal_screenshot(unsigned answer_seconds);

}  // namespace veskora::platform::linux_shell
