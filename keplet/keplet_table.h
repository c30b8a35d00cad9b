// The Keplet table: every image DC, the Desktop at entry 0 and the Keplets
// after it, with the z-order list. Apart from the operations on Keplets, which
// compose the screen, so that the compositor can read the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/memory_budget.h"
#include "platform/image.h"

namespace keplets {

// What composition reads of every Keplet every pass comes first, in one
// cache line; the texts after it.
struct Keplet {
  std::unique_ptr<Image> image;  // null when the facility made none
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;  // one past the right column
  std::int32_t y2 = 0;  // one past the bottom row
  std::uint8_t visible = 0;
  std::uint8_t hasCaption = 0;
  std::string name;  // trimmed and lower-cased
  std::string title;
  std::string keyBuffer;
};

class KepletTable {
 public:
  // What the images of the table may take together: the 1280 x 1024 Desktop,
  // a screenful of Keplets and some 6,000 Keplets of 200 x 150, so that a
  // program opening Keplets without end stops long before the machine swaps.
  static constexpr std::uint64_t kImageCeiling = std::uint64_t{768} << 20;

  explicit KepletTable(MemoryBudget* budget = nullptr) : budget_(budget) {}

  // Appends an entry of the already normalised name, at the bottom of the
  // z-order list, charged to the budget first; the one way entries come in.
  Keplet& Add(std::string normalisedName);
  // The entry, to be changed: every change of what composition reads (the
  // place, visibility, frame) goes through here and is noted in Changed().
  Keplet& Edit(std::int32_t index) {
    NoteChanged(index);
    return entries_[std::size_t(index)];
  }
  // The keys typed into entry `index`, which composition never reads.
  std::string& KeyBuffer(std::int32_t index) { return entries_[std::size_t(index)].keyBuffer; }
  // Brings the Keplet at a position from 1 up to position 1, the others
  // above it one down; false, with nothing changed, when it holds none.
  bool Raise(std::int32_t index);
  // The first entry whose name equals an already normalised name, or -1. A
  // later entry of the same name is never reached by name, so an entry once
  // found stays the answer for good.
  std::int32_t FirstNamed(const std::string& normalisedName) const;
  // The first entry of the name of entry `index` (itself, or an earlier one),
  // found once when the entry came in.
  std::int32_t FirstOfName(std::int32_t index) const { return firstOf_[std::size_t(index)]; }
  // Whether a later entry has the name of entry `index`, so that its image is
  // shown in more places than its own.
  bool HasNamesakes(std::int32_t index) const { return namesakes_[std::size_t(index)] != 0; }

  // Gives entry `index` its image (null: none), the one way images come in,
  // so that the table keeps their sizes (an image never changes its size).
  void SetImage(std::int32_t index, std::unique_ptr<Image> image);
  // The width and height of entry `index`'s image; 0 when it has none.
  std::int32_t ImageWidth(std::int32_t index) const { return sizes_[std::size_t(index)].width; }
  std::int32_t ImageHeight(std::int32_t index) const { return sizes_[std::size_t(index)].height; }

  // Counts an image of the given size against the image ceiling; false, with
  // nothing counted, when it would pass it (the image is then not made).
  bool ReserveImage(std::int32_t width, std::int32_t height, std::int32_t bytesPerPixel);
  std::uint64_t ImageBytesReserved() const { return imageBytes_; }
  // Tests lower it to reach it quickly.
  void SetImageCeiling(std::uint64_t ceiling) { imageCeiling_ = ceiling; }

  std::int32_t HighestIndex() const { return std::int32_t(entries_.size()) - 1; }
  const std::vector<Keplet>& Entries() const { return entries_; }
  const Keplet& At(std::int32_t index) const { return entries_[std::size_t(index)]; }

  // ZOrder()[p] is the Keplet at position p; 1 is the topmost, 0 the Desktop.
  // It changes only by Add (a new entry at the bottom) and Raise.
  const std::vector<std::int32_t>& ZOrder() const { return zOrder_; }

  // What changed since composition last took note (TakeChanges), so that it
  // need not look at every Keplet for changes: the entries added, edited or
  // given an image, each once, in the order of their first change; whether a
  // Raise moved one; whether an entry with namesakes was given an image (then
  // every Keplet of its name shows another one).
  const std::vector<std::int32_t>& Changed() const { return changed_; }
  bool Reordered() const { return reordered_; }
  bool NamesakesChanged() const { return namesakesChanged_; }
  void TakeChanges();

 private:
  void NoteChanged(std::int32_t index) {
    if (isChanged_[std::size_t(index)] != 0) return;
    isChanged_[std::size_t(index)] = 1;
    changed_.push_back(index);
  }

  MemoryBudget* budget_;
  std::uint64_t imageCeiling_ = kImageCeiling;
  std::uint64_t imageBytes_ = 0;
  std::vector<Keplet> entries_;
  std::vector<std::int32_t> firstOf_;
  struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
  };
  std::vector<Size> sizes_;
  std::vector<std::uint8_t> namesakes_;
  std::unordered_map<std::string, std::int32_t> firstOfName_;
  std::vector<std::int32_t> zOrder_;
  std::vector<std::int32_t> changed_;
  std::vector<std::uint8_t> isChanged_;  // by entry: whether it is in changed_
  bool reordered_ = false;
  bool namesakesChanged_ = false;
};

}  // namespace keplets
