// Composition onto the screen, hit testing and dragging.
#pragma once

#include <cstdint>

namespace keplets {

struct System;

struct DragState {
  std::uint8_t dragging = 0;
  std::int32_t draggedKeplet = 0;
  std::int32_t grabOffsetX = 0;
  std::int32_t grabOffsetY = 0;
};

void ComposeKeplets(System& system);
void RedrawDesktop(System& system);
void BlitKeplet(System& system, std::int32_t index);
std::int32_t KepletAt(const System& system, std::int32_t x, std::int32_t y);
std::int32_t ControlAt(const System& system, std::int32_t x, std::int32_t y);
std::int32_t CaptionAt(System& system, std::int32_t x, std::int32_t y);
// The drag step of the main loop: follow the pointer while the left button is
// down, end the drag when it is up; the redraw flag is set either way.
void DragStep(System& system, std::int32_t x, std::int32_t y, bool leftDown);

}  // namespace keplets
