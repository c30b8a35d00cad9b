#include "keplets_run/pictures.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

#include "base/text.h"
#include "kernel/system.h"
#include "platform/platform.h"

namespace keplets {

namespace {

constexpr const char* kOutOfMemory = "out of memory";

// The colour of a stored pixel of the depth without its alpha, which neither
// a PNG nor a GIF of the screen keeps.
std::uint32_t RgbAt(const std::uint8_t* row, std::int32_t bytesPerPixel, std::int32_t x) {
  std::uint32_t pixel = 0;
  if (bytesPerPixel == 4) {
    std::memcpy(&pixel, row + std::size_t(x) * 4, 4);
  } else {
    std::uint16_t narrow = 0;
    std::memcpy(&narrow, row + std::size_t(x) * 2, 2);
    pixel = ColourOfPixel(narrow, 2);
  }
  return pixel & 0xFFFFFF;
}

// `count` stored pixels of the depth as red, green, blue bytes.
void RgbRow(const std::uint8_t* stored, std::int32_t bytesPerPixel, std::int32_t count,
            std::uint8_t* out) {
  for (std::int32_t x = 0; x < count; ++x, out += 3) {
    const std::uint32_t pixel = RgbAt(stored, bytesPerPixel, x);
    out[0] = std::uint8_t(pixel >> 16);
    out[1] = std::uint8_t(pixel >> 8);
    out[2] = std::uint8_t(pixel);
  }
}

// The PNG made so far, and whether memory ran out while making it.
struct PngOutput {
  std::string bytes;
  bool outOfMemory = false;
};

void AppendPng(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  try {
    out->bytes.append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    out->outOfMemory = true;
  }
  // Outside the handler: png_error leaves through longjmp.
  if (out->outOfMemory) png_error(png, kOutOfMemory);
}

void NoPngFlush(png_structp) {}

// Written by libpng's own writer rather than its simplified one, so that every
// row takes one filter (against the row above, which suits the screen's large
// areas of one colour) and a middle level: several times faster than the
// library's search among the filters, for a file a little larger.
bool WritePng(const Image& image, PngOutput& output, std::vector<std::uint8_t>& row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &output, AppendPng, NoPngFlush);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, 4);
  png_write_info(png, info);
  for (std::int32_t y = 0; y < image.height; ++y) {
    RgbRow(image.Row(y), image.bytesPerPixel, image.width, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> RgbPixels(const Image& image) {
  std::vector<std::uint8_t> rgb(std::size_t(image.width) * std::size_t(image.height) * 3);
  for (std::int32_t y = 0; y < image.height; ++y)
    RgbRow(image.Row(y), image.bytesPerPixel, image.width,
           rgb.data() + std::size_t(y) * std::size_t(image.width) * 3);
  return rgb;
}

std::string EncodePng(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  try {
    PngOutput output;
    std::vector<std::uint8_t> row(std::size_t(image.width) * 3);
    if (!WritePng(image, output, row)) return {};
    return std::move(output.bytes);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

bool NamesPng(const std::string& path) { return LowerCase(path).ends_with(".png"); }

bool SaveScreenPicture(System& system, const std::string& path) {
  const Image* screen = system.platform.Screen();
  if (screen == nullptr) return false;
  try {
    if (!NamesPng(path)) return system.platform.SaveScreenBitmap(path);
    const std::string png = EncodePng(*screen);
    return !png.empty() && ReplaceFile(path, png);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// --- GIF ---------------------------------------------------------------------

namespace {

struct Rect {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel whose colour differs between the
// frames (of one size); a single pixel when none does, since a frame has at
// least one. Rows of the same bytes are passed over whole.
template <typename Frame>
Rect ChangedRect(const Frame& before, const Frame& after) {
  const std::int32_t width = after.width, height = after.height;
  const bool sameDepth = before.bytesPerPixel == after.bytesPerPixel;
  const std::size_t beforePitch = std::size_t(width) * std::size_t(before.bytesPerPixel);
  const std::size_t afterPitch = std::size_t(width) * std::size_t(after.bytesPerPixel);
  std::int32_t left = width, right = -1, top = height, bottom = -1;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* a = before.pixels.data() + std::size_t(y) * beforePitch;
    const std::uint8_t* b = after.pixels.data() + std::size_t(y) * afterPitch;
    if (sameDepth && std::memcmp(a, b, afterPitch) == 0) continue;
    for (std::int32_t x = 0; x < width; ++x) {
      if (RgbAt(a, before.bytesPerPixel, x) == RgbAt(b, after.bytesPerPixel, x)) continue;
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

template <typename Frame>
std::optional<Indexed> IndexRect(const Frame& frame, const Rect& rect) {
  Indexed out;
  const std::size_t count = std::size_t(rect.width) * std::size_t(rect.height);
  out.indices.resize(count);
  std::vector<GifByteType> red(count), green(count), blue(count);
  std::unordered_map<std::uint32_t, GifPixelType> exact;
  bool fits = true;
  std::size_t i = 0;
  const std::size_t pitch = std::size_t(frame.width) * std::size_t(frame.bytesPerPixel);
  for (std::int32_t y = rect.top; y < rect.top + rect.height; ++y) {
    const std::uint8_t* row = frame.pixels.data() + std::size_t(y) * pitch;
    for (std::int32_t x = rect.left; x < rect.left + rect.width; ++x, ++i) {
      const std::uint32_t key = RgbAt(row, frame.bytesPerPixel, x);
      red[i] = GifByteType(key >> 16);
      green[i] = GifByteType(key >> 8);
      blue[i] = GifByteType(key);
      if (!fits) continue;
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
  std::size_t size = 2;
  while (size < out.palette.size()) size *= 2;
  out.palette.resize(size, GifColorType{0, 0, 0});
  return out;
}

}  // namespace

GifRecording::GifRecording(Writer writer, bool wholeFrames, Repeats repeats)
    : writer_(std::move(writer)), wholeFrames_(wholeFrames), repeats_(repeats) {}

// A recording dropped before Finish still has its encoder open. Closing may call Output, which
// works here because bytes_ outlives the destructor's body.
GifRecording::~GifRecording() {
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

int GifRecording::Output(GifFileType* gif, const std::uint8_t* data, int length) {
  auto* recording = static_cast<GifRecording*>(gif->UserData);
  // Nothing may be thrown through the library's own code: a short write
  // makes it fail instead.
  try {
    recording->buffer_.append(reinterpret_cast<const char*>(data), std::size_t(length));
  } catch (const std::bad_alloc&) {
    recording->Fail(kOutOfMemory);
    return 0;
  }
  return length;
}

bool GifRecording::Fail(std::string reason) {
  if (!failed_) failure_ = std::move(reason);
  failed_ = true;
  // What is held is of no more use: the memory goes back at once.
  shown_.reset();
  pending_.reset();
  std::string().swap(buffer_);
  return false;
}

bool GifRecording::Flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  std::string reason;
  if (!writer_(buffer_, reason)) return Fail(reason);
  buffer_.clear();
  return true;
}

// The first frame fixes the recording's size: a later picture of another size
// (the screen changed its mode) is placed at its top left on black.
GifRecording::Frame GifRecording::Capture(const Image& image, double seconds) const {
  const Frame* first = shown_ ? &*shown_ : nullptr;
  Frame frame{first ? first->width : image.width,
              first ? first->height : image.height,
              image.bytesPerPixel,
              {},
              seconds,
              false,
              &image,
              image.changes.version};
  const std::size_t pitch = std::size_t(frame.width) * std::size_t(frame.bytesPerPixel);
  frame.pixels.assign(pitch * std::size_t(frame.height), 0);
  const std::size_t copied =
      std::size_t(std::min(image.width, frame.width)) * std::size_t(frame.bytesPerPixel);
  for (std::int32_t y = 0; y < std::min(image.height, frame.height); ++y)
    std::memcpy(frame.pixels.data() + std::size_t(y) * pitch, image.Row(y), copied);
  return frame;
}

// Whether the picture holds the same stored pixels as the last frame written:
// at once when it is that frame's image, unwritten since (every write
// advances an image's version), or else row by row.
bool GifRecording::SameAsShown(const Image& image) {
  if (!shown_ || image.width != shown_->width || image.height != shown_->height ||
      image.bytesPerPixel != shown_->bytesPerPixel)
    return false;
  if (repeats_ == Repeats::kUnwritten && shown_->source == &image &&
      shown_->version == image.changes.version)
    return true;
  const std::size_t pitch = std::size_t(image.width) * std::size_t(image.bytesPerPixel);
  for (std::int32_t y = 0; y < image.height; ++y)
    if (std::memcmp(shown_->pixels.data() + std::size_t(y) * pitch, image.Row(y), pitch) != 0)
      return false;
  // Written again with the same pixels: this version shows the frame too.
  shown_->source = &image;
  shown_->version = image.changes.version;
  return true;
}

bool GifRecording::AddFrame(const Image& image, double seconds) try {
  if (failed_) return false;
  if (pending_) {
    // Centiseconds, rounded on the clock so that no drift adds up.
    const auto delay =
        std::int32_t(std::llround(seconds * 100) - std::llround(pending_->seconds * 100));
    if (!WritePending(std::clamp(delay, 0, 65535))) return false;
  }
  // The last frame written is the last one added: a picture equal to it is
  // kept as a repeat, without a copy and without a search for what changed.
  if (repeats_ != Repeats::kSearched && SameAsShown(image))
    pending_ = Frame{0, 0, 0, {}, seconds, true};
  else
    pending_ = Capture(image, seconds);
  ++frames_;
  return true;
} catch (const std::bad_alloc&) {
  return Fail(kOutOfMemory);
}

bool GifRecording::WriteHeader(const Frame& frame) {
  int error = 0;
  gif_ = EGifOpen(this, Output, &error);
  if (gif_ == nullptr) return Fail("the GIF encoder cannot start");
  EGifSetGifVersion(gif_, true);
  // Shown once through, then over again for ever.
  static const std::uint8_t kLoop[] = {1, 0, 0};
  if (EGifPutScreenDesc(gif_, frame.width, frame.height, 8, 0, nullptr) != GIF_OK ||
      EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") != GIF_OK ||
      EGifPutExtensionBlock(gif_, 3, kLoop) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK)
    return Fail("the GIF encoder failed");
  return true;
}

bool GifRecording::WritePending(std::int32_t delay) {
  lastDelay_ = delay;
  const bool repeat = pending_->repeat;
  const Frame& frame = repeat ? *shown_ : *pending_;
  if (gif_ == nullptr && !WriteHeader(frame)) return false;
  Rect rect{0, 0, frame.width, frame.height};
  if (!wholeFrames_ && shown_) rect = repeat ? Rect{0, 0, 1, 1} : ChangedRect(*shown_, frame);
  std::optional<Indexed> indexed = IndexRect(frame, rect);
  if (!indexed) return Fail("the GIF encoder failed");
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
  if (failed_) return false;  // the output ran out of memory
  if (!ok) return Fail("the GIF encoder failed");
  // What the viewer shows where the colours were reduced is the reduced
  // colour; the next rectangle is found against the exact one all the same,
  // which at worst writes a few pixels more.
  if (!repeat) shown_ = std::move(pending_);
  pending_.reset();
  return Flush();
}

bool GifRecording::Finish() try {
  if (failed_) return false;
  if (pending_ && !WritePending(lastDelay_)) return false;
  if (gif_ != nullptr) {
    int error = 0;
    const int closed = EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    if (failed_) return false;
    if (closed != GIF_OK) return Fail("the GIF encoder failed");
  }
  if (!Flush()) return false;
  shown_.reset();
  return frames_ > 0;
} catch (const std::bad_alloc&) {
  return Fail(kOutOfMemory);
}

RecordingFile::RecordingFile(std::string path, GifRecording::Repeats repeats,
                             std::ostream& messages)
    : path_(std::move(path)), messages_(messages) {
  std::string reason;
  if (!file_.Open(path_, reason)) {
    messages_ << "keplets-run: no recording: cannot write " << path_ << ": " << reason << "\n";
    return;
  }
  gif_.emplace(
      [this](std::string_view bytes, std::string& failure) { return file_.Write(bytes, failure); },
      false, repeats);
}

void RecordingFile::AddFrame(const Image& image, double seconds) {
  if (gif_ && !gif_->AddFrame(image, seconds)) End();
}

void RecordingFile::Finish() {
  if (!gif_) return;
  std::string reason;
  if (!gif_->Finish()) {
    End();
    return;
  }
  if (!file_.Close(reason)) {
    gif_->Fail(reason);
    End();
    return;
  }
  gif_.reset();
}

// The run goes on without the recording; what was written of it is no GIF
// any more.
void RecordingFile::End() {
  std::string ignored;
  file_.Close(ignored);
  std::remove(path_.c_str());
  const std::size_t frames = gif_->FrameCount();
  if (frames == 0 && gif_->Failure().empty()) {
    messages_ << "keplets-run: no recording: no frame was taken\n";
  } else {
    messages_ << "keplets-run: the recording stopped after " << frames
              << (frames == 1 ? " frame: " : " frames: ");
    if (gif_->Failure() == kOutOfMemory)
      messages_ << "out of memory; " << path_ << " is removed\n";
    else
      messages_ << "cannot write " << path_ << ": " << gif_->Failure() << "; it is removed\n";
  }
  gif_.reset();
}

}  // namespace keplets
