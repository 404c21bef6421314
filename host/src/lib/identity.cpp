/*
 * Turns the build's VESKORA_VERSION into kVersion, refusing to compile without it.
 */
#include "identity.h"

#ifndef VESKORA_VERSION
#error "VESKORA_VERSION comes from the CMake project version; set it in the build"
#endif

namespace veskora::identity {
extern const char kVersion[] = VESKORA_VERSION;
}  // namespace veskora::identity
