#pragma once
// What the host needs of its own process: where it was started from, how to
// start its replacement, and how to leave at once. platform/<os>/process.cpp
// implements it; no toolkit here.

#include <string>

namespace veskora::process {

// The path the running program was started from; empty when unknown.
std::string executable_path();

// Starts `executable` with this process's arguments and ends this process
// with code 0.
[[noreturn]] void relaunch_and_exit(const std::string& executable);

// Ends the process now with `code`, after flushing standard streams, without
// running destructors or waiting for worker threads.
[[noreturn]] void exit_now(int code);

}  // namespace veskora::process
