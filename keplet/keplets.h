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
  // Counts the times the image was handed out to be drawn into (FindImageDC).
  // Everything that writes pixels into an image DC takes it from there, so an
  // unchanged count means unchanged pixels apart from the controls' own
  // drawing, which lets DrawControls leave a picture alone that it would only
  // paint again exactly as it is.
  std::uint64_t pixelWrites = 0;
};

struct KepletTable {
  std::vector<Keplet> entries;
  // zOrder[p] is the Keplet at position p; 1 is the topmost, 0 the Desktop.
  std::vector<std::int32_t> zOrder;
  // The first entry of each name: a later entry of the same name is never
  // reached by name, so an entry once recorded stays the answer for good.
  std::unordered_map<std::string, std::int32_t> firstOfName;
  std::int32_t HighestIndex() const { return std::int32_t(entries.size()) - 1; }
};

inline constexpr const char* kNoTitle = "____NOTITLE____";

// Trims the blanks at both ends and lower-cases A to Z, in place.
void NormaliseKepletName(std::string& name);

void CreateImageDC(System& system, std::string& name, std::int32_t width, std::int32_t height);
void CreateKeplet(System& system, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2, std::string& name, std::string_view title);
Image* FindImageDC(System& system, std::string& name);
std::int32_t FindKeplet(System& system, std::string& name);
void ActivateKeplet(System& system, std::int32_t index);
void SetKepletProperty(System& system, std::int32_t index, std::string_view property,
                       std::string_view value);
std::uint64_t ImageMemoryTotal(const System& system);

// FindImageDC hands the image out to be drawn into; the lookups that only read
// it use FirstEntryNamed.
// The first entry whose name equals an already normalised name, or -1.
std::int32_t FirstEntryNamed(const KepletTable& table, const std::string& normalisedName);

}  // namespace keplets
