/*
 * Switches the screen mode and puts display size, depth and theme colours into the variable store,
 * where programs read them. The size and depth variables must be defined before a mode is set,
 * because SetVariable does nothing for an unknown name; StartUp keeps that order.
 */
#include "kernel/display.h"

#include <string>

#include "kernel/panic.h"
#include "kernel/system.h"

namespace keplets {

void SetDisplayMode(System& system, std::int32_t width, std::int32_t height, std::int32_t depth) {
  Platform& platform = system.platform;
  platform.SetScreenMode(width, height, depth, 2, 1);
  if (platform.ScreenBuffer() == nullptr) platform.SetScreenMode(800, 600, 16, 2, 0);
  if (platform.ScreenBuffer() == nullptr) KernelPanic(system, 1);

  // Asked of the platform, not taken from the arguments: after a fallback from 1024 x 768 x 32,
  // programs read 800, 600 and 16.
  const ScreenMode info = platform.GetScreenInfo();
  std::string name = "System.OS.Display.Width";
  system.variables.SetVariable(name, std::to_string(info.width));
  name = "System.OS.Display.Height";
  system.variables.SetVariable(name, std::to_string(info.height));
  name = "System.OS.Display.BitsPerPixel";
  system.variables.SetVariable(name, std::to_string(info.depth));
  // RunPass handles keys after its redraw check, so a mode changed by a key is repainted in the
  // next pass.
  system.kernel.redraw = 1;
}

// A second call would append entries that lookups never reach, since the first of a name wins. The
// two progress colours are not published.
void PublishThemeColours(System& system) {
  const Theme& t = system.theme;
  const struct {
    const char* name;
    Colour colour;
  } published[] = {
      {"System.OS.Colors.Keplet.Face", t.kepletFace},
      {"System.OS.Colors.Keplet.Text", t.kepletText},
      {"System.OS.Colors.Keplet.Highlight", t.kepletHighlight},
      {"System.OS.Colors.Keplet.Shadow", t.kepletShadow},
      {"System.OS.Colors.Keplet.Caption.Bar", t.kepletCaptionBar},
      {"System.OS.Colors.Keplet.Caption.Text", t.kepletCaptionText},
      {"System.OS.Colors.Button.Face", t.buttonFace},
      {"System.OS.Colors.Button.HighlightInside", t.buttonHighlightInside},
      {"System.OS.Colors.Button.ShadowInside", t.buttonShadowInside},
      {"System.OS.Colors.Button.HighlightOutside", t.buttonHighlightOutside},
      {"System.OS.Colors.Button.ShadowOutside", t.buttonShadowOutside},
      {"System.OS.Colors.Button.Text", t.buttonText},
      {"System.OS.Colors.Button.TextDisabled", t.buttonTextDisabled},
      {"System.OS.Colors.Button.TextDisabledShadow", t.buttonTextDisabledShadow},
  };
  for (const auto& entry : published) {
    // DefineVariable writes the trimmed, lower-case type back, so it needs a modifiable string.
    std::string type = "integer";
    system.variables.DefineVariable(entry.name, type, std::to_string(entry.colour));
  }
}

}  // namespace keplets
