// What a click on a control does: buttons and check boxes start a handler in
// the control's program.
#pragma once

#include <cstdint>

namespace keplets {

struct System;

// The press of the left button has found control n (1-based) and no control
// is held pressed. The caller makes it the pressed control.
void DispatchClick(System& system, std::uint32_t control);

}  // namespace keplets
