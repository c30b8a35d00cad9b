#include "script/click_dispatch.h"

#include <string>

#include "kernel/system.h"
#include "script/labels.h"

namespace keplets {

void DispatchClick(System& system, std::uint32_t control) {
  Control& c = system.controls.Edit(control);
  std::string handler;
  HandlerCause cause = HandlerCause::Click;
  if (c.type == kButton) {
    c.value = 1;
    handler = c.name + "_Click()";
  } else if (c.type == kCheckBox) {
    if (c.value == 1) {
      c.value = 0;
      handler = c.name + "_Uncheck()";
      cause = HandlerCause::Uncheck;
    } else {
      c.value = 1;
      handler = c.name + "_Check()";
      cause = HandlerCause::Check;
    }
  }
  const std::int32_t keplet = c.keplet;
  if (!handler.empty()) StartHandler(system, c.program, handler, cause);
  DrawControls(system, keplet);
}

}  // namespace keplets
