#include "keplet/compose.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "base/int32.h"
#include "keplet/controls.h"
#include "keplet/keplet_table.h"
#include "kernel/system.h"
#include "platform/region.h"

namespace keplets {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The row under a Keplet's caption strip, counted from its top.
constexpr std::int64_t kCaptionBottom = 12;

bool StrictlyBetween(std::int64_t low, std::int64_t value, std::int64_t high) {
  return low < value && value < high;
}

bool IsKepletIndex(const KepletTable& table, std::int32_t index) {
  return index >= 0 && index <= table.HighestIndex();
}

// A new left (or top) edge for a Keplet of the given extent, moved as near to
// the wanted place as keeps both edges inside the 32-bit range; the extent is
// kept exactly.
std::int32_t PlaceEdge(std::int64_t wanted, std::int64_t extent) {
  const std::int64_t lowest = std::max(kInt32Min, kInt32Min - extent);
  const std::int64_t highest = std::min(kInt32Max, kInt32Max - extent);
  return std::int32_t(std::clamp(wanted, lowest, highest));
}

// The Keplets of `order` (positions from 1) that must be painted again
// because their place among the others changed since `before`: all but the
// longest run, in the new order, of Keplets that kept their order among
// themselves. Raising one Keplet names just that one.
std::vector<std::int32_t> ReorderedKeplets(const std::vector<std::int32_t>& before,
                                           const std::vector<std::int32_t>& order) {
  std::vector<std::int32_t> oldPosition(order.size(), -1);
  for (std::size_t p = 1; p < before.size(); ++p) {
    const std::int32_t k = before[p];
    if (k >= 0 && std::size_t(k) < oldPosition.size())
      oldPosition[std::size_t(k)] = std::int32_t(p);
  }
  // Longest increasing run of old positions (patience sorting), over the
  // Keplets that were there before.
  std::vector<std::size_t> sequence;  // positions p in `order` with an old position
  for (std::size_t p = 1; p < order.size(); ++p)
    if (oldPosition[std::size_t(order[p])] >= 0) sequence.push_back(p);
  std::vector<std::size_t> tails;  // indexes into sequence
  std::vector<std::ptrdiff_t> previous(sequence.size(), -1);
  const auto oldOf = [&](std::size_t i) { return oldPosition[std::size_t(order[sequence[i]])]; };
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const auto at =
        std::lower_bound(tails.begin(), tails.end(), i,
                         [&](std::size_t t, std::size_t v) { return oldOf(t) < oldOf(v); });
    if (at != tails.begin()) previous[i] = std::ptrdiff_t(*(at - 1));
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  std::vector<bool> kept(order.size(), false);
  for (std::ptrdiff_t i = tails.empty() ? -1 : std::ptrdiff_t(tails.back()); i >= 0;
       i = previous[std::size_t(i)])
    kept[sequence[std::size_t(i)]] = true;
  std::vector<std::int32_t> moved;
  for (std::size_t p = 1; p < order.size(); ++p)
    if (!kept[p] && oldPosition[std::size_t(order[p])] >= 0) moved.push_back(order[p]);
  return moved;
}

// The image that Keplet k shows, the first entry of its name, or null when
// its composition copies nothing.
// (Its own image must have pixels.) The sizes come from the table, so that
// a pass looks at no image that nothing drew into.
Image* ShownImage(const KepletTable& table, std::int32_t k) {
  const Keplet& keplet = table.At(k);
  if (keplet.visible != 1 || table.ImageWidth(k) <= 0) return nullptr;
  const std::int32_t source = table.FirstOfName(k);
  return table.ImageWidth(source) <= 0 ? nullptr : table.At(source).image.get();
}

// Where Keplet k's image lies, whose ShownImage is not null: the whole image,
// placed at the Keplet's top left (it need not be the Keplet's own size).
PixelRect PlaceOfImage(const KepletTable& table, std::int32_t k) {
  const Keplet& keplet = table.At(k);
  const std::int32_t source = table.FirstOfName(k);
  return RectAt(keplet.x1, keplet.y1, table.ImageWidth(source), table.ImageHeight(source));
}

// Where the composition copies Keplet k; empty when it copies nothing.
PixelRect PaintedRect(const KepletTable& table, std::int32_t k) {
  return ShownImage(table, k) == nullptr ? PixelRect{} : PlaceOfImage(table, k);
}

// Copies the part (in screen pixels) of the image Keplet k shows there.
void PaintPart(System& system, std::int32_t k, const PixelRect& part) {
  const Keplet& keplet = system.keplets.At(k);
  system.platform.PutImageArea(nullptr, keplet.x1, keplet.y1,
                               system.composition.shownImages[std::size_t(k)],
                               Moved(part, -std::int64_t(keplet.x1), -std::int64_t(keplet.y1)));
}

// Up to four rectangles that hold what of r lies outside the cover c (which
// overlaps it), appended to `out`.
void AddOutside(const PixelRect& r, const PixelRect& c, std::vector<PixelRect>& out) {
  if (c.top > r.top) out.push_back({r.left, r.top, r.right, c.top});
  if (c.bottom < r.bottom) out.push_back({r.left, c.bottom, r.right, r.bottom});
  const std::int32_t top = std::max(r.top, c.top);
  const std::int32_t bottom = std::min(r.bottom, c.bottom);
  if (c.left > r.left) out.push_back({r.left, top, c.left, bottom});
  if (c.right < r.right) out.push_back({c.right, top, r.right, bottom});
}

// Beyond this many uncovered pieces the painting from the top stops cutting
// the region and paints what is left of it bottom first (see PaintLayers).
constexpr std::size_t kMaxOpenPieces = 64;

// The Keplets that painting once copies, by z-order position: visible ones
// with an image, on the screen and not wholly under the topmost one (`cover`).
struct Layers {
  const KepletTable& table;
  const CompositionRecord& record;
  PixelRect screen;
  PixelRect cover;

  // The Keplet at position p when it is one, else 0.
  std::int32_t At(std::int32_t p) const {
    const std::int32_t k = table.ZOrder()[std::size_t(p)];
    if (table.At(k).visible != 1 || record.shownImages[std::size_t(k)] == nullptr) return 0;
    const PixelRect& rect = record.painted[std::size_t(k)];
    if (Intersection(rect, screen).Empty()) return 0;
    if (p > 1 && !cover.Empty() && Contains(cover, rect)) return 0;
    return k;
  }
};

// Paints the layers at `positions` (ascending: topmost first) over the region
// as painting them bottom first would, but each pixel once: from the topmost
// layer down, each one paints only the part of the region that no layer above
// it has covered, and the painting ends where nothing is left uncovered.
// The positions are all of a range, or only those a walk of changed Keplets
// visits (the others are no layer).
template <typename Positions>
void PaintLayers(System& system, const Layers& layers, const Region& region,
                 const Positions& positions) {
  if (region.Empty()) return;  // a still screen: nothing to paint
  const CompositionRecord& record = system.composition;
  std::vector<PixelRect>& open = system.composition.open;
  open.assign(region.begin(), region.end());  // apart from each other
  for (std::size_t i = 0; i < positions.size() && !open.empty(); ++i) {
    const std::int32_t k = layers.At(positions[i]);
    if (k == 0) continue;
    const PixelRect rect = record.painted[std::size_t(k)];
    std::size_t kept = 0;
    const std::size_t count = open.size();
    for (std::size_t j = 0; j < count; ++j) {
      const PixelRect piece = open[j];
      const PixelRect part = Intersection(piece, rect);
      if (part.Empty()) {
        open[kept++] = piece;
        continue;
      }
      PaintPart(system, k, part);
      AddOutside(piece, rect, open);
    }
    // The pieces cut from this layer came after the first `count`.
    open.erase(open.begin() + std::ptrdiff_t(kept), open.begin() + std::ptrdiff_t(count));
    if (open.size() > kMaxOpenPieces) {
      // Too scattered to cut further: what is left is painted, within its
      // bounds, by every layer bottom first, as the plain painting does.
      PixelRect bounds;
      for (const PixelRect& r : open) bounds = BoundingUnion(bounds, r);
      for (std::size_t q = positions.size(); q-- > 0;) {
        const std::int32_t each = layers.At(positions[q]);
        if (each == 0) continue;
        const PixelRect part = Intersection(bounds, record.painted[std::size_t(each)]);
        if (!part.Empty()) PaintPart(system, each, part);
      }
      break;
    }
  }
  open.clear();
}

// Where the screen must be painted again before any Keplet's image is looked
// at: what was drawn straight onto it, and the old and new places of every
// Keplet that appeared, moved, was shown or hidden, or changed its place
// among the others since the last composition. Keplets are taken one by one
// (Add, each once), so that the painting from the top can take them on its
// own walk; the record's `painted` and `shownImages` keep what each shows.
class SceneChanges {
 public:
  SceneChanges(CompositionRecord& record, const KepletTable& table, const Image& screen,
               Region& region)
      : record_(record), table_(table), region_(region), whole_(!record.Valid()) {
    region.Add(screen.changes.area);
    if (whole_) region.Add(screen.Bounds());
    record.painted.resize(table.Entries().size());
    record.shownImages.resize(table.Entries().size());
  }

  void Add(std::int32_t k) {
    Image* image = ShownImage(table_, k);
    const PixelRect now = image != nullptr ? PlaceOfImage(table_, k) : PixelRect{};
    record_.shownImages[std::size_t(k)] = image;
    record_.painted[std::size_t(k)] = now;
    if (whole_) return;
    const std::vector<PixelRect>& shown = record_.ShownRects();
    const PixelRect before = std::size_t(k) < shown.size() ? shown[std::size_t(k)] : PixelRect{};
    if (before == now) return;
    region_.Add(before);
    region_.Add(now);
  }

  // Once every Keplet has been added.
  void Finish() {
    // New Keplets come in at the bottom: an order that only grew moved none.
    const std::vector<std::int32_t>& before = record_.ShownOrder();
    const std::vector<std::int32_t>& now = table_.ZOrder();
    if (whole_ ||
        (before.size() <= now.size() && std::equal(before.begin(), before.end(), now.begin())))
      return;
    for (const std::int32_t k : ReorderedKeplets(record_.ShownOrder(), table_.ZOrder()))
      region_.Add(record_.painted[std::size_t(k)]);
  }

 private:
  CompositionRecord& record_;
  const KepletTable& table_;
  Region& region_;
  bool whole_;
};

// The positions `top` to `bottom`, for PaintLayers.
struct Positions {
  Positions(std::int32_t top, std::int32_t bottom)
      : top_(top), count_(bottom >= top ? std::size_t(bottom - top) + 1 : 0) {}
  std::size_t size() const { return count_; }
  std::int32_t operator[](std::size_t i) const { return top_ + std::int32_t(i); }

 private:
  std::int32_t top_;
  std::size_t count_;
};

// Every visible Keplet copied whole, bottom first.
void ComposeWhole(System& system) {
  const KepletTable& table = system.keplets;
  for (std::int32_t p = table.HighestIndex(); p >= 1; --p) {
    const std::int32_t k = table.ZOrder()[std::size_t(p)];
    const Keplet& keplet = table.At(k);
    if (keplet.visible != 1) continue;
    DrawControls(system, k);
    if (GetImageInfo(keplet.image.get()).ok) BlitKeplet(system, k);
  }
}

// The same painting, bottom first, of only the region that must change.
// Each Keplet adds its image's changes before it is painted: they lie inside
// it, so the Keplets beneath need not paint them. (Remember keeps the changes
// a lower Keplet of the same name showed before its owner's controls.)
//
// With Shortcuts::kPaintOnce the walk bottom first only draws the controls
// and adds the changes; the Keplets are then painted from the top down
// (PaintLayers), each pixel once. Those below a Keplet whose controls change
// an image they show are painted before that drawing, so that they show it as
// it was (the plain twin paints every Keplet in turn).
void ComposeRegion(System& system, Image& screen) {
  KepletTable& table = system.keplets;
  CompositionRecord& record = system.composition;
  const bool paintOnce = system.shortcuts.On(Shortcuts::kPaintOnce);
  Region region(screen.Bounds());
  SceneChanges scene(record, table, screen, region);
  // Painting once, the scene's changes are taken on the same walk, until a
  // painting of the Keplets below needs them all.
  bool sceneDone = !paintOnce;
  const auto finishScene = [&](std::int32_t fromPosition) {
    for (std::int32_t q = fromPosition; q >= 1; --q) scene.Add(table.ZOrder()[std::size_t(q)]);
    scene.Finish();
    sceneDone = true;
  };
  if (!paintOnce) finishScene(table.HighestIndex());
  // Painting once, a Keplet that lies wholly under the topmost one shows
  // nothing: neither its changes nor its image are looked at.
  const PixelRect cover =
      paintOnce && table.HighestIndex() >= 1 ? PaintedRect(table, table.ZOrder()[1]) : PixelRect{};
  const Layers layers{table, record, screen.Bounds(), cover};
  std::int32_t unpainted = table.HighestIndex();  // the lowest position not yet painted
  for (std::int32_t p = table.HighestIndex(); p >= 1; --p) {
    const std::int32_t k = table.ZOrder()[std::size_t(p)];
    if (!sceneDone) scene.Add(k);
    const Keplet& keplet = table.At(k);
    if (keplet.visible != 1) continue;
    const bool controls = system.controls.HasControls(k);
    if (controls && paintOnce && table.HasNamesakes(k) && record.ImageShownNow(k)) {
      if (!sceneDone) finishScene(p - 1);
      PaintLayers(system, layers, region, Positions(p + 1, unpainted));
      unpainted = p;
    }
    if (controls) DrawControls(system, k);
    // Shown after its controls are painted, as the whole composition does.
    Image* image = record.shownImages[std::size_t(k)];
    if (image == nullptr) continue;
    const PixelRect rect = record.painted[std::size_t(k)];
    if (p > 1 && !cover.Empty() && Contains(cover, rect)) continue;
    if (!image->changes.area.Empty()) region.Add(Moved(image->changes.area, keplet.x1, keplet.y1));
    record.NoteImageShown(table.FirstOfName(k), image);
    if (paintOnce) continue;
    for (const PixelRect& r : region) {
      const PixelRect part = Intersection(r, rect);
      if (!part.Empty()) PaintPart(system, k, part);
    }
  }
  if (!sceneDone) scene.Finish();
  if (paintOnce) PaintLayers(system, layers, region, Positions(1, unpainted));
}

// Whether a composition now would paint nothing and change no record: the
// screen and every image shown are unchanged since the last one, and no
// Keplet moved, was shown or hidden, changed its place or has controls to draw
// (with Shortcuts::kStillControls, controls whose picture is current draw
// nothing). Checked first, so that a pass on a still screen builds no region.
bool StillScene(const System& system, const Image& screen) {
  const CompositionRecord& record = system.composition;
  const KepletTable& table = system.keplets;
  if (!record.Valid() || !screen.changes.area.Empty()) return false;
  const std::vector<PixelRect>& shown = record.ShownRects();
  if (shown.size() != table.Entries().size() || record.ShownOrder() != table.ZOrder()) return false;
  const bool stillControls = system.shortcuts.On(Shortcuts::kStillControls);
  for (std::int32_t p = table.HighestIndex(); p >= 1; --p) {
    const std::int32_t k = table.ZOrder()[std::size_t(p)];
    const Keplet& keplet = table.At(k);
    if (keplet.visible == 1 && system.controls.HasControls(k) &&
        !(stillControls && DrawControlsPaintsNothing(system, k)))
      return false;
    const Image* image = ShownImage(table, k);
    if (image != nullptr && !image->changes.area.Empty()) return false;
    const PixelRect now = image != nullptr ? PlaceOfImage(table, k) : PixelRect{};
    if (now != shown[std::size_t(k)]) return false;
  }
  return true;
}

// --- The composition of changed Keplets (Shortcuts::kChangedKeplets) ------
// The same painting as ComposeRegion's from the top, but a pass looks only at
// the Keplets the table noted as changed and at those the walk visits (see
// Visited), so that its cost grows with what changed, not with the Keplets
// open: a program that opens Keplets beneath a stack of them one a pass would
// otherwise make its run grow with the square of its passes.

// Whether the walk visits the Keplet at position p: one whose controls it
// draws, or whose image it shows (not wholly under the topmost one, `cover`).
bool WalkVisits(const System& system, std::int32_t p, const PixelRect& cover) {
  const KepletTable& table = system.keplets;
  const CompositionRecord& record = system.composition;
  const std::int32_t k = table.ZOrder()[std::size_t(p)];
  if (table.At(k).visible != 1) return false;
  if (system.controls.HasControls(k)) return true;
  if (record.shownImages[std::size_t(k)] == nullptr) return false;
  return p == 1 || cover.Empty() || !Contains(cover, record.painted[std::size_t(k)]);
}

// Brings the record's `painted` and `shownImages` up to the table for the
// Keplets it noted as changed (all of them when `whole`), adding to the
// region the old and new places of those that moved, appeared, were shown or
// hidden, and of those that a raise put in another place among the others.
void TakeSceneChanges(System& system, Region& region, bool whole) {
  const KepletTable& table = system.keplets;
  CompositionRecord& record = system.composition;
  record.painted.resize(table.Entries().size());
  record.shownImages.resize(table.Entries().size());
  const auto take = [&](std::int32_t k) {
    Image* image = ShownImage(table, k);
    const PixelRect now = image != nullptr ? PlaceOfImage(table, k) : PixelRect{};
    record.shownImages[std::size_t(k)] = image;
    PixelRect& before = record.painted[std::size_t(k)];
    if (!whole && before != now) {
      region.Add(before);
      region.Add(now);
    }
    before = now;
  };
  // An image given to an entry with namesakes changes what all of them show.
  if (whole || table.NamesakesChanged()) {
    for (std::int32_t k = 1; k <= table.HighestIndex(); ++k) take(k);
  } else {
    for (const std::int32_t k : table.Changed())
      if (k != 0) take(k);  // the Desktop is no layer
  }
  if (!whole && table.Reordered())
    for (const std::int32_t k : ReorderedKeplets(record.ShownOrder(), table.ZOrder()))
      region.Add(record.painted[std::size_t(k)]);
}

// Brings the positions the walk visits up to the table: found again among all
// Keplets when one that was there already changed or moved among the others,
// the topmost one changed, or a Keplet got its first controls; else only the
// Keplets added beneath the others are looked at.
void FindVisited(System& system, bool whole, const PixelRect& cover) {
  const KepletTable& table = system.keplets;
  CompositionRecord::Visited& visited = system.composition.visited;
  const std::int32_t top = table.HighestIndex() >= 1 ? table.ZOrder()[1] : 0;
  bool again = whole || !visited.valid || table.Reordered() || table.NamesakesChanged() ||
               visited.top != top || visited.cover != cover ||
               visited.withControls != system.controls.KepletsWithControls();
  for (std::size_t i = 0; !again && i < table.Changed().size(); ++i)
    again = std::size_t(table.Changed()[i]) < visited.entries;
  // With no raise, the Keplets added since hold the positions after the others.
  std::int32_t from = std::int32_t(visited.entries);
  if (again) {
    visited.positions.clear();
    from = 1;
  }
  for (std::int32_t p = from; p <= table.HighestIndex(); ++p)
    if (WalkVisits(system, p, cover)) visited.positions.push_back(p);
  visited.valid = true;
  visited.top = top;
  visited.cover = cover;
  visited.withControls = system.controls.KepletsWithControls();
  visited.entries = table.Entries().size();
}

// The positions the walk visits from `top` to `bottom`, for PaintLayers.
std::span<const std::int32_t> VisitedPositions(const CompositionRecord& record, std::int32_t top,
                                               std::int32_t bottom) {
  const std::vector<std::int32_t>& positions = record.visited.positions;
  const auto first = std::lower_bound(positions.begin(), positions.end(), top);
  const auto last = std::upper_bound(first, positions.end(), bottom);
  return {positions.data() + (first - positions.begin()), std::size_t(last - first)};
}

// ComposeRegion's painting from the top, walking only the visited Keplets
// (the others draw no controls and show nothing).
void ComposeChangedKeplets(System& system, Image& screen) {
  KepletTable& table = system.keplets;
  CompositionRecord& record = system.composition;
  const bool whole = !record.Valid();
  const bool wholeOrder = whole || table.Reordered();
  Region region(screen.Bounds());
  region.Add(screen.changes.area);
  if (whole) region.Add(screen.Bounds());
  TakeSceneChanges(system, region, whole);
  const PixelRect cover =
      table.HighestIndex() >= 1 ? record.painted[std::size_t(table.ZOrder()[1])] : PixelRect{};
  FindVisited(system, whole, cover);
  const Layers layers{table, record, screen.Bounds(), cover};
  const std::vector<std::int32_t>& positions = record.visited.positions;
  std::int32_t unpainted = table.HighestIndex();
  for (auto at = positions.rbegin(); at != positions.rend(); ++at) {
    const std::int32_t p = *at;
    const std::int32_t k = table.ZOrder()[std::size_t(p)];
    const Keplet& keplet = table.At(k);
    const bool controls = system.controls.HasControls(k);
    if (controls && table.HasNamesakes(k) && record.ImageShownNow(k)) {
      PaintLayers(system, layers, region, VisitedPositions(record, p + 1, unpainted));
      unpainted = p;
    }
    if (controls) DrawControls(system, k);
    Image* image = record.shownImages[std::size_t(k)];
    if (image == nullptr) continue;
    if (p > 1 && !cover.Empty() && Contains(cover, record.painted[std::size_t(k)])) continue;
    if (!image->changes.area.Empty()) region.Add(Moved(image->changes.area, keplet.x1, keplet.y1));
    record.NoteImageShown(table.FirstOfName(k), image);
  }
  PaintLayers(system, layers, region, VisitedPositions(record, 1, unpainted));
  table.TakeChanges();
  screen.changes.area = PixelRect{};
  record.RememberChanged(table, wholeOrder);
}

// StillScene for the composition of changed Keplets: nothing noted as
// changed, and no visited Keplet draws controls or shows a changed image.
// (A changed image wholly under the topmost Keplet shows nowhere.)
bool StillChangedScene(const System& system, const Image& screen) {
  const CompositionRecord& record = system.composition;
  const KepletTable& table = system.keplets;
  if (!record.Valid() || !screen.changes.area.Empty() || !record.visited.valid) return false;
  if (!table.Changed().empty() || table.Reordered() || table.NamesakesChanged() ||
      record.visited.withControls != system.controls.KepletsWithControls())
    return false;
  const bool stillControls = system.shortcuts.On(Shortcuts::kStillControls);
  const PixelRect& cover = record.visited.cover;
  for (const std::int32_t p : record.visited.positions) {
    const std::int32_t k = table.ZOrder()[std::size_t(p)];
    if (system.controls.HasControls(k) && !(stillControls && DrawControlsPaintsNothing(system, k)))
      return false;
    const Image* image = record.shownImages[std::size_t(k)];
    if (image != nullptr && !image->changes.area.Empty() &&
        (p == 1 || cover.Empty() || !Contains(cover, record.painted[std::size_t(k)])))
      return false;
  }
  return true;
}

}  // namespace

void CompositionRecord::ForgetShownChanges() {
  for (const ImageShown& shown : imagesShown_)
    if (shown.image->changes.version == shown.version) shown.image->changes.area = PixelRect{};
  imagesShown_.clear();
  ++serial_;
}

void CompositionRecord::Remember(const KepletTable& table) {
  ForgetShownChanges();
  // Worked out as the composition began; nothing it does moves a Keplet.
  if (painted.size() == table.Entries().size()) {
    shown_.swap(painted);
  } else {
    shown_.resize(table.Entries().size());
    for (std::int32_t k = 1; k <= table.HighestIndex(); ++k)
      shown_[std::size_t(k)] = PaintedRect(table, k);
  }
  order_ = table.ZOrder();
  valid_ = true;
}

void CompositionRecord::RememberChanged(const KepletTable& table, bool wholeOrder) {
  ForgetShownChanges();
  const std::vector<std::int32_t>& order = table.ZOrder();
  if (wholeOrder || order_.size() > order.size())
    order_ = order;
  else
    order_.insert(order_.end(), order.begin() + std::ptrdiff_t(order_.size()), order.end());
  valid_ = true;
}

void ComposeKeplets(System& system) {
  Platform& platform = system.platform;
  platform.LockScreen();
  Image* screen = platform.Screen();
  CompositionRecord& record = system.composition;
  const bool changedKeplets = system.shortcuts.On(
      Shortcuts::kComposeChanges | Shortcuts::kPaintOnce | Shortcuts::kChangedKeplets);
  if (changedKeplets != record.ofChangedKeplets) {
    record.Forget();
    record.ofChangedKeplets = changedKeplets;
  }
  if (changedKeplets && screen != nullptr) {
    if (!(system.shortcuts.On(Shortcuts::kStillScreens) && StillChangedScene(system, *screen)))
      ComposeChangedKeplets(system, *screen);
  } else if (system.shortcuts.On(Shortcuts::kComposeChanges) && screen != nullptr) {
    if (system.shortcuts.On(Shortcuts::kStillScreens) && StillScene(system, *screen)) {
      platform.UnlockScreen(-1, -1);
      return;
    }
    ComposeRegion(system, *screen);
    // What this composition drew is in the record; what others draw on the
    // screen from now on counts for the next one.
    screen->changes.area = PixelRect{};
    system.composition.Remember(system.keplets);
  } else {
    ComposeWhole(system);
    // With the shortcut on again, the next composition starts whole.
    system.composition.Forget();
  }
  platform.UnlockScreen(-1, -1);
}

void RedrawDesktop(System& system) {
  Platform& platform = system.platform;
  platform.LockScreen();
  const KepletTable& table = system.keplets;
  const std::int32_t desktop = table.FirstNamed("desktop");
  if (desktop >= 0) platform.PutImage(nullptr, 0, 0, table.At(desktop).image.get());
  ComposeKeplets(system);
  platform.UnlockScreen(-1, -1);
}

void BlitKeplet(System& system, std::int32_t index) {
  const KepletTable& table = system.keplets;
  if (!IsKepletIndex(table, index)) return;
  const Keplet& keplet = table.At(index);
  // By name: the first entry of the name supplies the pixels.
  const std::int32_t source = table.FirstNamed(keplet.name);
  if (source < 0) return;
  system.platform.PutImage(nullptr, keplet.x1, keplet.y1, table.At(source).image.get());
}

std::int32_t KepletAt(const System& system, std::int32_t x, std::int32_t y) {
  const KepletTable& table = system.keplets;
  const std::int32_t highest = table.HighestIndex();
  for (std::int32_t p = 1; p <= highest; ++p) {
    const std::int32_t k = table.ZOrder()[std::size_t(p)];
    const Keplet& keplet = table.At(k);
    if (keplet.visible == 1 && StrictlyBetween(keplet.x1, x, keplet.x2) &&
        StrictlyBetween(keplet.y1, y, keplet.y2)) {
      return k;
    }
  }
  return 0;
}

std::int32_t ControlAt(const System& system, std::int32_t x, std::int32_t y) {
  const KepletTable& table = system.keplets;
  const ControlTable& controls = system.controls;
  const std::int32_t highest = table.HighestIndex();
  for (std::int32_t p = 1; p <= highest; ++p) {
    const std::int32_t k = table.ZOrder()[std::size_t(p)];
    const Keplet& keplet = table.At(k);
    if (keplet.visible != 1) continue;
    const std::int64_t originX = std::int64_t(keplet.x1) + kClientLeft;
    const std::int64_t originY = std::int64_t(keplet.y1) + ClientTop(keplet.hasCaption);
    for (const std::uint32_t number : controls.OfKeplet(k)) {
      const Control& control = controls.Number(number);
      if (control.enabled != 1) continue;
      const std::int64_t left = originX + control.x;
      const std::int64_t top = originY + control.y;
      if (StrictlyBetween(left, x, left + control.width) &&
          StrictlyBetween(top, y, top + control.height)) {
        return std::int32_t(number);
      }
    }
  }
  return 0;
}

std::int32_t CaptionAt(System& system, std::int32_t x, std::int32_t y) {
  const KepletTable& table = system.keplets;
  const std::int32_t highest = table.HighestIndex();
  for (std::int32_t i = 1; i <= highest; ++i) {
    const Keplet& keplet = table.At(i);
    if (!StrictlyBetween(keplet.x1, x, keplet.x2) ||
        !StrictlyBetween(keplet.y1, y, std::int64_t(keplet.y1) + kCaptionBottom)) {
      continue;
    }
    if (keplet.hasCaption != 1) return 0;
    DragState& drag = system.drag;
    drag.dragging = 1;
    drag.draggedKeplet = i;
    drag.grabOffsetX = ClampToInt32(std::int64_t(x) - keplet.x1);
    drag.grabOffsetY = ClampToInt32(std::int64_t(y) - keplet.y1);
    return i;
  }
  return 0;
}

void DragStep(System& system, std::int32_t x, std::int32_t y, bool leftDown) {
  DragState& drag = system.drag;
  KepletTable& table = system.keplets;
  if (!leftDown) {
    drag.dragging = 0;
  } else if (IsKepletIndex(table, drag.draggedKeplet)) {
    Keplet& keplet = table.Edit(drag.draggedKeplet);
    const std::int64_t width = std::int64_t(keplet.x2) - keplet.x1;
    const std::int64_t height = std::int64_t(keplet.y2) - keplet.y1;
    // A pointer far enough off the screen would push an edge past the 32-bit
    // range; the Keplet stops at the range's end instead, whole.
    keplet.x1 = PlaceEdge(std::int64_t(x) - drag.grabOffsetX, width);
    keplet.y1 = PlaceEdge(std::int64_t(y) - drag.grabOffsetY, height);
    keplet.x2 = std::int32_t(keplet.x1 + width);
    keplet.y2 = std::int32_t(keplet.y1 + height);
  }
  system.kernel.redraw = 1;
}

}  // namespace keplets
