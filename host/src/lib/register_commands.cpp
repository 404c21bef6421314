#include "commands.h"

namespace veskora {

// Each command group registers itself here as it lands.
void register_commands(CommandTable& table) {
  (void)table;
}

}  // namespace veskora
