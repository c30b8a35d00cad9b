// The one system object: every table, each owned by its subsystem. A test
// builds a fresh System over the headless platform; two systems never share
// state.
#pragma once

#include "keplet/compose.h"
#include "keplet/controls.h"
#include "keplet/keplets.h"
#include "kernel/display.h"
#include "kernel/kernel_state.h"
#include "kernel/memory_budget.h"
#include "kernel/variables.h"
#include "platform/platform.h"
#include "platform/shortcuts.h"
#include "script/decoded_code.h"
#include "script/labels.h"
#include "script/observer.h"
#include "script/programs.h"
#include "script/timers.h"

namespace keplets {

struct System {
  explicit System(Platform& machine) : platform(machine) { machine.UseShortcuts(&shortcuts); }
  ~System() { platform.ReleaseShortcuts(&shortcuts); }
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  Platform& platform;
  Shortcuts shortcuts;  // every one on; a twin test or a measurement turns some off
  // Before every table: they charge it as they grow.
  MemoryBudget memory;

  // kernel/
  KernelState kernel;
  VariableStore variables{&memory};
  Theme theme;

  // script/
  ProgramTable programs{&memory};
  LabelTable labels{&memory};
  TimerTable timers{&memory};
  DecodedPrograms decoded{&memory};  // the interpreter's decoded code of each program

  // keplet/
  KepletTable keplets{&memory};
  DragState drag;
  ControlTable controls;
  CompositionRecord composition;

  // Tools only (keplets-run --trace, --watch, the page's inspector); null in
  // the desktop. It may be set or cleared between passes.
  ProgramObserver* observer = nullptr;
};

}  // namespace keplets
