#include "commands.h"
#include "native_commands.h"

namespace veskora {

// Each command group registers itself here as it lands.
void register_commands(CommandTable& table) {
  register_ocr_commands(table);
  register_fetch_commands(table);
}

}  // namespace veskora
