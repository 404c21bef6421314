#pragma once

#ifndef VESKORA_VERSION
#error "VESKORA_VERSION comes from the CMake project version; set it in the build"
#endif

namespace veskora::identity {
inline constexpr char kProductName[] = "Veskora";
// The CMake project version, the one place it is set for host, server and UI.
inline constexpr char kVersion[] = VESKORA_VERSION;
inline constexpr char kIdentifier[] = "com.veskora.desktop";
}  // namespace veskora::identity
