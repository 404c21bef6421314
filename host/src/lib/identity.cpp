#include "identity.h"

namespace veskora::identity {
extern const char kVersion[] = "1.2.1";
}  // namespace veskora::identity
