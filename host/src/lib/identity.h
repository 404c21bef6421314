#pragma once

namespace veskora::identity {
inline constexpr char kProductName[] = "Veskora";
// Defined once in identity.cpp rather than inline: every reader then takes the
// same bytes from the binary, so the version a program reports is the one
// written in it (release tooling and the update tests rely on that).
extern const char kVersion[];
inline constexpr char kIdentifier[] = "com.veskora.desktop";
}  // namespace veskora::identity
