// The Keplet table: every image DC, the Desktop at entry 0 and the Keplets
// after it, with the z-order list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/image.h"

namespace keplets {

struct System;

struct Keplet {
  std::string name;              // trimmed and lower-cased
  std::unique_ptr<Image> image;  // null when the facility made none
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;  // one past the right column
  std::int32_t y2 = 0;  // one past the bottom row
  std::uint8_t visible = 0;
  std::string title;
  std::uint8_t hasCaption = 0;
  std::string keyBuffer;
};

class KepletTable {
 public:
  // Appends an entry of the already normalised name, at the bottom of the
  // z-order list; the one way entries come in.
  Keplet& Add(std::string normalisedName);
  // The first entry whose name equals an already normalised name, or -1. A
  // later entry of the same name is never reached by name, so an entry once
  // found stays the answer for good.
  std::int32_t FirstNamed(const std::string& normalisedName) const;

  std::int32_t HighestIndex() const { return std::int32_t(entries_.size()) - 1; }
  const std::vector<Keplet>& Entries() const { return entries_; }
  Keplet& At(std::int32_t index) { return entries_[std::size_t(index)]; }
  const Keplet& At(std::int32_t index) const { return entries_[std::size_t(index)]; }

  // zOrder[p] is the Keplet at position p; 1 is the topmost, 0 the Desktop.
  std::vector<std::int32_t> zOrder;

 private:
  std::vector<Keplet> entries_;
  std::unordered_map<std::string, std::int32_t> firstOfName_;
};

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
std::int32_t FindKeplet(System& system, std::string& name);
void ActivateKeplet(System& system, std::int32_t index);
void SetKepletProperty(System& system, std::int32_t index, std::string_view property,
                       std::string_view value);
std::uint64_t ImageMemoryTotal(const System& system);

}  // namespace keplets
