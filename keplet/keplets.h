// The Keplet operations: image DCs, Keplets and their properties.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keplet/keplet_table.h"
#include "platform/image.h"

namespace keplets {

struct System;

inline constexpr const char* kNoTitle = "____NOTITLE____";

// Trims the blanks at both ends and lower-cases A to Z, in place.
void NormaliseKepletName(std::string& name);

void CreateImageDC(System& system, std::string& name, std::int32_t width, std::int32_t height);
void CreateKeplet(System& system, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2, std::string& name, std::string_view title);
// The image of the first entry of the name (normalised in place), or null: a
// plain lookup, for reading the pixels.
Image* FindImageDC(System& system, std::string& name);
// The same image, handed out to be drawn into. What the drawing writes, the
// image records itself (Image::changes): the composition copies only that to
// the screen, and the controls' picture knows from it whether it is current.
// Every drawing into an image DC takes the image from here.
Image* ImageDCForDrawing(System& system, std::string& name);
// The same, of the entry at the index (-1 or past the table: null), for a
// caller that found the entry by name already.
Image* ImageDCForDrawingAt(System& system, std::int32_t index);
std::int32_t FindKeplet(System& system, std::string& name);
void ActivateKeplet(System& system, std::int32_t index);
void SetKepletProperty(System& system, std::int32_t index, std::string_view property,
                       std::string_view value);
std::uint64_t ImageMemoryTotal(const System& system);

}  // namespace keplets
