#pragma once
// Whether the web views paint with the GPU or the CPU.

#include <filesystem>

namespace veskora::platform::linux_shell {

enum class Painting { Gpu, Cpu };

// GPU painting only where the machine has a render node the user may open
// (renderD* under `dri_dir`). Without one, GL runs on a software rasteriser:
// slower than painting on the CPU directly, and it keeps a GL stack and its
// buffers in every web process.
Painting choose_painting(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace veskora::platform::linux_shell
