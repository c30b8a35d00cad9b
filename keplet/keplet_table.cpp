#include "keplet/keplet_table.h"

#include <utility>

#include "platform/pixel_memory.h"

namespace keplets {

Keplet& KepletTable::Add(std::string normalisedName) {
  Keplet entry;
  entry.name = std::move(normalisedName);
  // The record and its name twice (entry and index).
  if (budget_)
    budget_->Charge(2 * MemoryBudget::kRecordCost + sizeof(Keplet) + 2 * TextBytes(entry.name));
  const auto index = std::int32_t(entries_.size());
  const auto [first, added] = firstOfName_.try_emplace(entry.name, index);
  firstOf_.push_back(first->second);
  sizes_.emplace_back();
  namesakes_.push_back(0);
  if (!added) namesakes_[std::size_t(first->second)] = 1;
  zOrder_.push_back(index);
  isChanged_.push_back(0);
  Keplet& stored = entries_.emplace_back(std::move(entry));
  NoteChanged(index);
  return stored;
}

bool KepletTable::Raise(std::int32_t index) {
  std::int32_t position = 0;
  for (std::int32_t p = HighestIndex(); p >= 1; --p) {
    if (zOrder_[std::size_t(p)] == index) {
      position = p;
      break;
    }
  }
  if (position == 0) return false;
  for (std::int32_t p = position; p >= 2; --p)
    zOrder_[std::size_t(p)] = zOrder_[std::size_t(p - 1)];
  zOrder_[1] = index;
  if (position > 1) reordered_ = true;
  return true;
}

void KepletTable::TakeChanges() {
  for (const std::int32_t index : changed_) isChanged_[std::size_t(index)] = 0;
  changed_.clear();
  reordered_ = false;
  namesakesChanged_ = false;
}

void KepletTable::SetImage(std::int32_t index, std::unique_ptr<Image> image) {
  Size& size = sizes_[std::size_t(index)];
  size = HasPixels(image.get()) ? Size{image->width, image->height} : Size{};
  entries_[std::size_t(index)].image = std::move(image);
  NoteChanged(index);
  if (HasNamesakes(index)) namesakesChanged_ = true;
}

bool KepletTable::ReserveImage(std::int32_t width, std::int32_t height,
                               std::int32_t bytesPerPixel) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return true;  // refused on its own
  // The header and the rows at their pitch, as GetImageInfo reports, with the
  // pixels counted at the memory they take.
  const std::uint64_t pitch = (std::uint64_t(width) * std::uint64_t(bytesPerPixel) + 15) & ~15ull;
  const std::uint64_t rows = std::uint64_t(height) * pitch;
  const std::uint64_t bytes =
      32 + (rows > imageCeiling_ ? rows : PixelFootprint(std::size_t(rows)));
  if (imageBytes_ > imageCeiling_ || bytes > imageCeiling_ - imageBytes_) return false;
  imageBytes_ += bytes;
  return true;
}

std::int32_t KepletTable::FirstNamed(const std::string& normalisedName) const {
  const auto found = firstOfName_.find(normalisedName);
  return found == firstOfName_.end() ? -1 : found->second;
}

}  // namespace keplets
