// The one system object: every table, each owned by its subsystem. A test
// builds a fresh System over the headless platform; two systems never share
// state.
#pragma once

#include "keplet/compose.h"
#include "keplet/controls.h"
#include "keplet/keplets.h"
#include "kernel/display.h"
#include "kernel/kernel.h"
#include "kernel/memory_budget.h"
#include "kernel/variables.h"
#include "platform/platform.h"
#include "script/decoded_code.h"
#include "script/labels.h"
#include "script/observer.h"
#include "script/programs.h"
#include "script/timers.h"

namespace keplets {

struct System {
  explicit System(Platform& machine) : platform(machine) {}

  Platform& platform;
  // Before every table: they charge it as they grow.
  MemoryBudget memory;

  // kernel/
  KernelState kernel;
  VariableStore variables{&memory};
  Theme theme;

  // script/
  ProgramTable programs;
  LabelTable labels;
  TimerTable timers;
  DecodedPrograms decoded{&memory};  // the interpreter's decoded code of each program

  // keplet/
  KepletTable keplets;
  DragState drag;
  ControlTable controls;
  CompositionRecord composition;

  // Tools only (keplets-run --trace, --watch, the page's inspector); null in
  // the desktop. It may be set or cleared between passes.
  ProgramObserver* observer = nullptr;
};

}  // namespace keplets
