// Display modes and the theme: the sixteen colours the widgets paint with.
#pragma once

#include <cstdint>

#include "platform/image.h"

namespace keplets {

struct System;

struct Theme {
  Colour kepletFace = 0xFFFFFFFF;
  Colour kepletText = 0xFF000000;
  Colour kepletHighlight = 0xFF2173D9;
  Colour kepletShadow = 0xFF2173D9;
  Colour kepletCaptionBar = 0xFF2173D9;
  Colour kepletCaptionText = 0xFFFFFFFF;
  Colour buttonFace = 0xFF427CF7;
  Colour buttonHighlightInside = 0xFF427CF7;
  Colour buttonShadowInside = 0xFF427CF7;
  Colour buttonHighlightOutside = 0xFFE1ECFB;
  Colour buttonShadowOutside = 0xFFE1ECFB;
  Colour buttonText = 0xFFFFFFFF;
  Colour buttonTextDisabled = 0xFF848484;
  Colour buttonTextDisabledShadow = 0xFF427CF7;
  Colour progressTrack = 0xFFFFFFFF;
  Colour progressFill = 0xFF37A8F8;

  bool operator==(const Theme&) const = default;
};

// Sets the mode, falling back to 800 x 600 x 16, or panics with code 1; then
// publishes the display variables and sets the redraw flag.
void SetDisplayMode(System& system, std::int32_t width, std::int32_t height, std::int32_t depth);
// Defines the fourteen "System.OS.Colors." variables. Called once.
void PublishThemeColours(System& system);

}  // namespace keplets
