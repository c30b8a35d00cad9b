#include "kernel/kernel.h"

#include <new>
#include <string>

#include "base/int32.h"
#include "base/text.h"
#include "keplet/widgets.h"
#include "kernel/panic.h"
#include "kernel/system.h"
#include "kernel/version.h"
#include "script/click_dispatch.h"
#include "script/interpreter.h"

namespace keplets {

namespace {

constexpr Colour kDesktopTeal = 0xFF008080;

struct BuiltIn {
  const char* name;
  const char* type;
  const char* value;
};

// Registered in this order before anything else touches the store.
constexpr BuiltIn kBuiltIns[] = {
    {"System.OS.Mouse.X", "integer", "0"},
    {"System.OS.Mouse.Y", "integer", "0"},
    {"System.OS.Display.FPS", "integer", "0"},
    {"System.OS.CPS", "integer", "0"},
    {"System.OS.Uptime", "integer", "0"},
    {"System.OS.Mouse.Button.Left", "integer", "0"},
    {"System.OS.Mouse.Button.Right", "integer", "0"},
    {"System.OS.TotalRunningPrograms", "integer", "0"},
    {"System.OS.Display.Windows.Active", "integer", "0"},
    {"System.OS.Display.Windows.Active.Name", "string", "UNDEFINED"},
    {"System.OS.Display.Width", "integer", "0"},
    {"System.OS.Display.Height", "integer", "0"},
    {"System.OS.Display.BitsPerPixel", "integer", "0"},
    {"System.OS.Display.Windows.Count", "integer", "0"},
    {"System.OS.Display.Windows.Memory", "integer", "0"},
    {"System.OS.Security.User.Username", "string", "testuser"},
    {"System.OS.Security.User.Name", "string", "Test User"},
    {"System.OS.Version.Major", "integer", kVersionMajor},
    {"System.OS.Version.Minor", "integer", kVersionMinor},
    {"System.OS.Version.Build", "integer", kVersionBuild},
};

void Publish(System& system, const char* name, std::string value) {
  std::string text = name;
  system.variables.SetVariable(text, std::move(value));
}

// SetVariable of the variable to the number's text; with `unchanged` on, a
// value that holds it already is left as it is, so that what was worked out
// from it stays good.
inline void PublishInteger(VariableValue& value, std::int32_t number, bool unchanged) {
  if (unchanged && value.HoldsInteger(number)) return;
  value.SetInteger(number);
}

VariableValue& ValueOf(System& system, const char* name) {
  return system.variables.At(system.variables.FindIndex(LowerCase(name))).value;
}

void ClockTick(System& system) {
  KernelState& k = system.kernel;
  ++k.uptime;
  ++k.idle;
  if (k.idle >= kIdleTicksForScreenSaver) {
    k.idle = kIdleTicksForScreenSaver;
    if (!k.screenSaverLatch) {
      k.screenSaverLatch = true;
      LoadProgram(system, kScreenSaverPath);
    }
  }
  Publish(system, "System.OS.Uptime", std::to_string(k.uptime));
  Publish(system, "System.OS.Display.FPS", std::to_string(k.passCounter));
  Publish(system, "System.OS.CPS", std::to_string(k.cycleCounter));
  k.cycleCounter = 0;
  Publish(system, "System.OS.Display.Windows.Count", std::to_string(system.keplets.HighestIndex()));
  Publish(system, "System.OS.Display.Windows.Memory", std::to_string(ImageMemoryTotal(system)));
  Publish(system, "System.OS.TotalRunningPrograms",
          std::to_string(system.programs.HighestIndex() + 1));
  k.passCounter = 0;
}

// The left button is up: a control held pressed is let go, and a button
// shows itself raised again.
void ReleaseStep(System& system) {
  KernelState& k = system.kernel;
  if (k.pressedControl == 0) return;
  Control& control = system.controls.Edit(std::uint32_t(k.pressedControl));
  if (control.type == kButton) control.value = 0;
  DrawControls(system, control.keplet);
  k.pressedControl = 0;
}

// The left button is down (in every pass it stays down): the Keplet under it
// comes to the top, a control under it is clicked unless one is already held,
// and a caption under it starts a drag.
void PressStep(System& system, std::int32_t x, std::int32_t y) {
  KernelState& k = system.kernel;
  const std::int32_t keplet = KepletAt(system, x, y);
  if (keplet > 0) ActivateKeplet(system, keplet);
  const std::int32_t control = ControlAt(system, x, y);
  if (control > 0 && k.pressedControl == 0) {
    DispatchClick(system, std::uint32_t(control));
    k.pressedControl = control;
  }
  CaptionAt(system, x, y);
}

// A drag, once started, takes the button until it is let go.
void MouseButtons(System& system, std::int32_t x, std::int32_t y, bool leftDown) {
  if (system.drag.dragging == 1)
    DragStep(system, x, y, leftDown);
  else if (leftDown)
    PressStep(system, x, y);
  else
    ReleaseStep(system);
}

void HandleKey(System& system, const std::string& key) {
  KernelState& k = system.kernel;
  k.idle = 0;
  k.screenSaverLatch = false;
  if (key == "\x1b") KernelPanic(system, 2);
  if (key == "*") {
    system.platform.SaveScreenBitmap(kScreenshotPath);
    return;
  }
  if (std::uint8_t(key[0]) == 255) {
    const int scanCode = key.size() > 1 ? std::uint8_t(key[1]) : -1;
    switch (scanCode) {
      case 59:
        SetDisplayMode(system, 640, 480, 32);
        break;
      case 60:
        SetDisplayMode(system, 800, 600, 32);
        break;
      case 61:
        SetDisplayMode(system, 1024, 768, 32);
        break;
      case 62:
        SetDisplayMode(system, 1280, 1024, 32);
        break;
      default:
        break;  // other extended keys are not for programs
    }
    return;
  }
  // With only the Desktop in the table there is no topmost Keplet and the key
  // is dropped.
  if (system.keplets.ZOrder().size() > 1) {
    const std::int32_t top = system.keplets.ZOrder()[1];
    ChangeChargedText(system.memory, system.keplets.KeyBuffer(top),
                      [&](std::string& buffer) { buffer += key; });
  }
}

// Memory ran out, at the budget's ceiling or in the allocator itself: nothing
// can go on, and the failed step left nothing half done that the panic reads.
// Caught around whole steps of the loop rather than inside the tables, so
// that no instruction goes on with a text or entry that was never made.
[[noreturn]] void PanicOutOfMemory(System& system) {
  // The panic makes a few texts of its own; when many small entries took
  // the memory, nothing came free as the failed step unwound. The decoded
  // code and the code texts are not read again, so they make room.
  system.decoded.ForgetAll();
  for (Program& program : system.programs.entries) std::string().swap(program.code);
  KernelPanicMessage(system, kOutOfMemoryReason);
}

}  // namespace

void StartUp(System& system) try {
  KernelState& k = system.kernel;
  Platform& platform = system.platform;
  platform.BeginSystem();

  k.savedClock = platform.TimeOfDayText();
  k.passCounter = 0;
  k.uptime = 0;
  k.idle = 0;
  k.screenSaverLatch = false;

  system.theme = Theme{};
  for (const BuiltIn& builtIn : kBuiltIns) {
    std::string type = builtIn.type;
    system.variables.DefineVariable(builtIn.name, type, builtIn.value);
  }
  k.mouseX = &ValueOf(system, "System.OS.Mouse.X");
  k.mouseY = &ValueOf(system, "System.OS.Mouse.Y");
  k.mouseLeft = &ValueOf(system, "System.OS.Mouse.Button.Left");
  k.mouseRight = &ValueOf(system, "System.OS.Mouse.Button.Right");
  PublishThemeColours(system);
  SetDisplayMode(system, 800, 600, 32);
  k.redraw = 0;

  std::string desktopName = "Desktop";
  CreateImageDC(system, desktopName, 1280, 1024);
  desktopName = "Desktop";
  Image* desktop = ImageDCForDrawing(system, desktopName);
  if (desktop != nullptr) {
    DrawLine(*desktop, 0, 0, 800, 600, kDesktopTeal, Shape::FilledBox);
    platform.LoadBitmap(kWallpaperPath, desktop);
    DrawShadowedText(*desktop, 2, 20, VersionCaption(system));
  }
  k.redraw = 1;
  platform.SeedRandom();
  LoadProgram(system, kShellPath);
  k.lastMouseX = 0;
  k.lastMouseY = 0;
  k.pressedControl = 0;
} catch (const std::bad_alloc&) {
  PanicOutOfMemory(system);
}

void RunPass(System& system) try {
  KernelState& k = system.kernel;
  Platform& platform = system.platform;
  platform.BeginPass();

  // The count restarts every second; wrapping keeps a run whose clock never
  // ticks free of overflow.
  k.passCounter = WrappingAdd(k.passCounter, 1);

  const MouseState mouse = platform.PollMouse();
  const bool unchanged = system.shortcuts.On(Shortcuts::kUnchangedVariables);
  PublishInteger(*k.mouseX, mouse.x, unchanged);
  PublishInteger(*k.mouseY, mouse.y, unchanged);
  PublishInteger(*k.mouseLeft, (mouse.buttons & 1) ? 1 : 0, unchanged);
  PublishInteger(*k.mouseRight, (mouse.buttons & 2) ? 1 : 0, unchanged);
  if (mouse.x != k.lastMouseX || mouse.y != k.lastMouseY) {
    k.lastMouseX = mouse.x;
    k.lastMouseY = mouse.y;
    k.idle = 0;
    k.screenSaverLatch = false;
  }

  std::string clock = platform.TimeOfDayText();
  if (!SameText(clock, k.savedClock)) {
    k.savedClock = std::move(clock);
    ClockTick(system);
  }

  MouseButtons(system, mouse.x, mouse.y, (mouse.buttons & 1) != 0);
  FireTimers(system);

  const std::int32_t highest = system.programs.HighestIndex();
  RunTimeSlices(system, highest);

  ComposeKeplets(system);
  if (k.redraw != 0) {
    RedrawDesktop(system);
    k.redraw = 0;
  }

  const std::string key = platform.PollKey();
  if (!key.empty()) HandleKey(system, key);
} catch (const std::bad_alloc&) {
  PanicOutOfMemory(system);
}

void KernelMain(System& system) {
  StartUp(system);
  for (;;) RunPass(system);
}

}  // namespace keplets
