// Composition onto the screen, hit testing and dragging.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace keplets {

struct System;
class KepletTable;

struct DragState {
  std::uint8_t dragging = 0;
  std::int32_t draggedKeplet = 0;
  std::int32_t grabOffsetX = 0;
  std::int32_t grabOffsetY = 0;
};

// What the last composition put on the screen, so that the next one paints
// only where something can have changed since (Shortcuts::kComposeChanges;
// off, every visible Keplet is copied whole, the twin it must match).
class CompositionRecord {
 public:
  // Whether there is a composition to compare with.
  bool Valid() const { return valid_; }
  void Forget() { valid_ = false; }
  // By Keplet index, where the composition copied it (empty: nowhere).
  const std::vector<PixelRect>& ShownRects() const { return shown_; }
  const std::vector<std::int32_t>& ShownOrder() const { return order_; }
  // The image of entry `source` (the first of a Keplet's name) has been
  // shown in this composition; its version then is kept for Remember (once
  // per image).
  void NoteImageShown(std::int32_t source, Image* image) {
    if (ImageShownNow(source)) return;
    if (shownIn_.size() <= std::size_t(source)) shownIn_.resize(std::size_t(source) + 1, 0);
    shownIn_[std::size_t(source)] = serial_;
    // Changes that are none need no forgetting: drawing after this keeps them.
    if (!image->changes.area.Empty()) imagesShown_.push_back({image, image->changes.version});
  }
  // Whether the image of entry `source` has been shown in this composition.
  bool ImageShownNow(std::int32_t source) const {
    return std::size_t(source) < shownIn_.size() && shownIn_[std::size_t(source)] == serial_;
  }
  // What this composition has put on the screen: the table as it is now.
  // The changes of every image shown are forgotten, unless something drew
  // into it after it was first shown (then the next composition paints them
  // again).
  void Remember(const KepletTable& table);
  // The same, for a composition of changed Keplets (Shortcuts::
  // kChangedKeplets): the places of the Keplets are kept in `painted`, and the
  // z-order list grows by the Keplets added unless one was raised.
  void RememberChanged(const KepletTable& table, bool wholeOrder);

 private:
  void ForgetShownChanges();

  bool valid_ = false;
  std::vector<PixelRect> shown_;
  struct ImageShown {
    Image* image = nullptr;
    std::uint64_t version = 0;
  };
  std::vector<ImageShown> imagesShown_;  // of the composition under way
  std::vector<std::int32_t> order_;      // the z-order list as composed
  // By entry index, the composition in which its image was last shown.
  std::vector<std::uint64_t> shownIn_;
  std::uint64_t serial_ = 1;

 public:
  // Kept between compositions so that a pass allocates nothing: what of the
  // region is still uncovered while painting from the top.
  std::vector<PixelRect> open;
  // By Keplet index, where this composition copies it (as ShownRects).
  std::vector<PixelRect> painted;
  std::vector<Image*> shownImages;  // and the image it shows there

  // Whether the last composition was one of changed Keplets; a composition
  // of the other kind starts whole, as the records differ.
  bool ofChangedKeplets = false;
  // For the composition of changed Keplets: the positions, topmost first, of
  // the Keplets its walk visits (the visible ones with controls or with an
  // image not wholly under the topmost one), and what they were found for.
  struct Visited {
    bool valid = false;
    std::vector<std::int32_t> positions;
    std::int32_t top = 0;            // the topmost Keplet
    PixelRect cover;                 // where it showed its image
    std::uint32_t withControls = 0;  // how many Keplets had controls
    std::size_t entries = 0;         // the table's entries
  } visited;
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
