/*
 * Turns images into picture files in memory: one screen as PNG, or a run of frames as a looping
 * GIF. Both paths start from RgbPixels, which flattens an image of any pixel depth to plain RGB
 * bytes. AddFrame takes the frames in time order and holds back the newest one, because its delay
 * is known only when the next arrives. WritePending then encodes the held frame, as a rule just
 * the rectangle that changed, and giflib passes the bytes through Output into bytes_. Finish must
 * come last, since it writes the held frame and closes the stream; a failure anywhere makes its
 * result empty.
 */
#include "keplets_run/pictures.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/text.h"
#include "kernel/system.h"
#include "platform/platform.h"

namespace keplets {

// Rows run from the top with no padding between them, so pixel (x, y) starts at byte (y * width +
// x) * 3: in an image 320 wide, pixel (2, 1) starts at 966. The PNG encoder and the GIF code both
// index by this layout.
std::vector<std::uint8_t> RgbPixels(const Image& image) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(std::size_t(image.width) * std::size_t(image.height) * 3);
  for (std::int32_t y = 0; y < image.height; ++y) {
    for (std::int32_t x = 0; x < image.width; ++x) {
      const Colour colour = ColourOfPixel(image.GetPixel(x, y), image.bytesPerPixel);
      rgb.push_back(std::uint8_t(colour >> 16));
      rgb.push_back(std::uint8_t(colour >> 8));
      rgb.push_back(std::uint8_t(colour));
    }
  }
  return rgb;
}

// Gives an empty string on failure. libpng runs twice: with a null buffer it only reports the size
// needed, then it writes into a buffer of that size. The row stride of 0 tells it that the rows
// are tightly packed.
std::string EncodePng(const Image& image) {
  const std::vector<std::uint8_t> rgb = RgbPixels(image);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  bytes.resize(size);
  return bytes;
}

bool NamesPng(const std::string& path) { return LowerCase(path).ends_with(".png"); }

// The ending of the path picks the format: PNG for .png in either case, the platform's bitmap for
// anything else. A failed encoding returns before ReplaceFile, so no empty file takes the place of
// an existing one.
bool SaveScreenPicture(System& system, const std::string& path) {
  const Image* screen = system.platform.Screen();
  if (screen == nullptr) return false;
  if (!NamesPng(path)) return system.platform.SaveScreenBitmap(path);
  const std::string png = EncodePng(*screen);
  return !png.empty() && ReplaceFile(path, png);
}

// --- GIF ---------------------------------------------------------------------

namespace {

struct Rect {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel in which the frames differ; a
// single pixel when they do not differ at all, since a frame has at least one.
Rect ChangedRect(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                 std::int32_t width, std::int32_t height) {
  // These start inverted, so the first differing pixel sets all four edges, and a right still at
  // -1 means that nothing differed. Differences at (3, 2) and (7, 2) alone give left 3, top 2,
  // width 5, height 1.
  std::int32_t left = width, right = -1, top = height, bottom = -1;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::size_t row = std::size_t(y) * std::size_t(width) * 3;
    for (std::int32_t x = 0; x < width; ++x) {
      const std::size_t at = row + std::size_t(x) * 3;
      if (before[at] == after[at] && before[at + 1] == after[at + 1] &&
          before[at + 2] == after[at + 2])
        continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return Rect{0, 0, 1, 1};
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

// The rectangle's pixels as palette indices and the palette, whose size is
// a power of two from 2 to 256 as the format wants.
struct Indexed {
  std::vector<GifPixelType> indices;
  std::vector<GifColorType> palette;
};

// Up to 256 distinct colours are kept exactly, numbered in order of first appearance; beyond that
// giflib reduces them. Gives nothing only when that reduction fails.
std::optional<Indexed> IndexRect(const std::vector<std::uint8_t>& rgb, std::int32_t width,
                                 const Rect& rect) {
  Indexed out;
  const std::size_t count = std::size_t(rect.width) * std::size_t(rect.height);
  out.indices.resize(count);
  std::vector<GifByteType> red(count), green(count), blue(count);
  std::unordered_map<std::uint32_t, GifPixelType> exact;
  bool fits = true;
  std::size_t i = 0;
  for (std::int32_t y = rect.top; y < rect.top + rect.height; ++y) {
    for (std::int32_t x = rect.left; x < rect.left + rect.width; ++x, ++i) {
      const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
      red[i] = rgb[at];
      green[i] = rgb[at + 1];
      blue[i] = rgb[at + 2];
      // After the 257th colour the loop still runs on, because the quantizer needs the three
      // colour planes filled for the whole rectangle.
      if (!fits) continue;
      const std::uint32_t key = (std::uint32_t(red[i]) << 16) | (green[i] << 8) | blue[i];
      // The index is taken from the map's size before the insertion, so it matches the place the
      // colour gets in the palette just below.
      auto [entry, added] = exact.try_emplace(key, GifPixelType(exact.size() & 0xFF));
      if (added && exact.size() > 256) {
        fits = false;
        continue;
      }
      if (added) out.palette.push_back(GifColorType{red[i], green[i], blue[i]});
      out.indices[i] = entry->second;
    }
  }
  if (!fits) {
    int size = 256;
    out.palette.assign(256, GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(unsigned(rect.width), unsigned(rect.height), &size, red.data(),
                          green.data(), blue.data(), out.indices.data(),
                          out.palette.data()) != GIF_OK)
      return std::nullopt;
  }
  // Padding with black reaches the next power of two: 5 colours become 8, and a single colour
  // becomes 2.
  std::size_t size = 2;
  while (size < out.palette.size()) size *= 2;
  out.palette.resize(size, GifColorType{0, 0, 0});
  return out;
}

}  // namespace

// A recording dropped before Finish still has its encoder open. Closing may call Output, which
// works here because bytes_ outlives the destructor's body.
GifRecording::~GifRecording() {
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

int GifRecording::Output(GifFileType* gif, const std::uint8_t* data, int length) {
  static_cast<GifRecording*>(gif->UserData)
      ->bytes_.append(reinterpret_cast<const char*>(data), std::size_t(length));
  return length;
}

void GifRecording::AddFrame(const Image& image, double seconds) {
  // Failure is sticky: later frames are ignored.
  if (failed_) return;
  Frame frame{image.width, image.height, RgbPixels(image), seconds};
  if (pending_ && (frame.width != pending_->width || frame.height != pending_->height)) {
    // The screen changed its mode: the recording keeps its first size, the
    // new picture placed at its top left on black.
    Frame fitted{pending_->width, pending_->height, {}, seconds};
    fitted.rgb.assign(std::size_t(fitted.width) * std::size_t(fitted.height) * 3, 0);
    const std::int32_t width = std::min(frame.width, fitted.width);
    for (std::int32_t y = 0; y < std::min(frame.height, fitted.height); ++y)
      std::copy_n(frame.rgb.begin() + std::ptrdiff_t(y) * frame.width * 3, width * 3,
                  fitted.rgb.begin() + std::ptrdiff_t(y) * fitted.width * 3);
    frame = std::move(fitted);
  }
  if (pending_) {
    // Centiseconds, rounded on the clock so that no drift adds up.
    const auto delay =
        std::int32_t(std::llround(seconds * 100) - std::llround(pending_->seconds * 100));
    // The delay field of the format has 16 bits, and a clock that steps back gives 0. Frames at 0,
    // 0.333 and 0.666 seconds round to 0, 33 and 67, so the delays are 33 and 34.
    WritePending(std::clamp(delay, 0, 65535));
  }
  pending_ = std::move(frame);
  ++frames_;
}

void GifRecording::WritePending(std::int32_t delay) {
  // Remembered for Finish, which has no later frame to measure against and shows the last picture
  // as long as the one before it.
  lastDelay_ = delay;
  const Frame& frame = *pending_;
  if (gif_ == nullptr) {
    int error = 0;
    // The encoder is opened with the first frame, whose size becomes that of the whole recording.
    // It keeps the address of this object for Output, so the object must stay in place while gif_
    // is open.
    gif_ = EGifOpen(this, Output, &error);
    if (gif_ == nullptr) {
      failed_ = true;
      return;
    }
    EGifSetGifVersion(gif_, true);
    // Shown once through, then over again for ever.
    static const std::uint8_t kLoop[] = {1, 0, 0};
    if (EGifPutScreenDesc(gif_, frame.width, frame.height, 8, 0, nullptr) != GIF_OK ||
        EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif_, 3, kLoop) != GIF_OK ||
        EGifPutExtensionTrailer(gif_) != GIF_OK) {
      failed_ = true;
      return;
    }
  }
  // The first frame has to cover the whole screen; later ones may be partial because
  // DISPOSE_DO_NOT leaves the earlier picture standing around them. AddFrame keeps all frames one
  // size, which ChangedRect relies on to compare them byte by byte.
  const Rect rect = wholeFrames_ || !shown_
                        ? Rect{0, 0, frame.width, frame.height}
                        : ChangedRect(shown_->rgb, frame.rgb, frame.width, frame.height);
  std::optional<Indexed> indexed = IndexRect(frame.rgb, frame.width, rect);
  if (!indexed) {
    failed_ = true;
    return;
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const auto extensionSize = int(EGifGCBToExtension(&control, extension));
  ColorMapObject* palette = GifMakeMapObject(int(indexed->palette.size()), indexed->palette.data());
  bool ok = palette != nullptr &&
            EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, extensionSize, extension) == GIF_OK &&
            EGifPutImageDesc(gif_, rect.left, rect.top, rect.width, rect.height, false, palette) ==
                GIF_OK;
  for (std::int32_t y = 0; ok && y < rect.height; ++y)
    ok = EGifPutLine(gif_, indexed->indices.data() + std::size_t(y) * std::size_t(rect.width),
                     rect.width) == GIF_OK;
  if (palette != nullptr) GifFreeMapObject(palette);
  failed_ = failed_ || !ok;
  shown_ = frame;
  // What the viewer shows where the colours were reduced is the reduced
  // colour; the next rectangle is found against the exact one all the same,
  // which at worst writes a few pixels more.
}

std::string GifRecording::Finish() {
  if (pending_ && !failed_) WritePending(lastDelay_);
  pending_.reset();
  if (gif_ != nullptr) {
    int error = 0;
    // Closing writes the end of the stream through Output, so it must precede the handing over of
    // bytes_. Clearing gif_ afterwards keeps the destructor from closing it again.
    if (EGifCloseFile(gif_, &error) != GIF_OK) failed_ = true;
    gif_ = nullptr;
  }
  if (failed_ || frames_ == 0) return {};
  return std::move(bytes_);
}

}  // namespace keplets
