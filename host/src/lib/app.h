#pragma once

namespace veskora {

// The host's start routine, run on the process's main thread, which becomes
// the UI thread. Returns the process exit code.
int run_app(int argc, char** argv);

}  // namespace veskora
