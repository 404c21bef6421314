#include "commands.h"
#include "capture_update_commands.h"
#include "native_commands.h"
#include "store_commands.h"

namespace veskora {

// Each command group registers itself here as it lands.
void register_commands(CommandTable& table) {
  register_ocr_commands(table);
  register_fetch_commands(table);
  register_capture_commands(table);
  register_update_commands(table);
  register_store_commands(table);
}

}  // namespace veskora
