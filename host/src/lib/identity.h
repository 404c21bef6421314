#pragma once

namespace veskora::identity {
inline constexpr char kProductName[] = "Veskora";
inline constexpr char kVersion[] = "1.2.1";
inline constexpr char kIdentifier[] = "com.veskora.desktop";
}  // namespace veskora::identity
