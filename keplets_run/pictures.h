// The pictures keplets-run writes besides the system's own BMP screenshot: a
// PNG file of the screen and an animated GIF recording of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"

struct GifFileType;

namespace keplets {

// The image's colours as 8-bit red, green, blue, row after row.
std::vector<std::uint8_t> RgbPixels(const Image& image);

// A PNG file of the image; empty when the encoder fails.
std::string EncodePng(const Image& image);

// Whether a picture of that name is written as PNG: it ends in .png, in any
// letter case.
bool NamesPng(const std::string& path);

// Writes the screen as PNG or BMP, by the file name, never half. False when
// it cannot.
struct System;
bool SaveScreenPicture(System& system, const std::string& path);

// An animated GIF made frame by frame. Each frame shows until the next
// one's time comes, so its delay is the difference of the two times (the
// last frame keeps the delay of the one before it). A frame writes only the
// rectangle in which it differs from the frame before and leaves the rest
// standing; the colours are exact where the rectangle has at most 256 of
// them, and are reduced to 256 by the library's quantizer where it has more.
class GifRecording {
 public:
  // `wholeFrames` writes every frame whole: the plain form the changed
  // rectangles are tested against.
  explicit GifRecording(bool wholeFrames = false) : wholeFrames_(wholeFrames) {}
  ~GifRecording();
  GifRecording(const GifRecording&) = delete;
  GifRecording& operator=(const GifRecording&) = delete;

  // `seconds`: the clock's reading when the frame was taken. All frames have
  // the size of the first.
  void AddFrame(const Image& image, double seconds);
  std::size_t FrameCount() const { return frames_; }
  // The whole file; empty when no frame was added or the encoder failed.
  std::string Finish();

 private:
  struct Frame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb;
    double seconds = 0;
  };
  void WritePending(std::int32_t delay);
  static int Output(GifFileType* gif, const std::uint8_t* data, int length);

  bool wholeFrames_;
  GifFileType* gif_ = nullptr;
  std::string bytes_;           // what is written so far
  std::optional<Frame> shown_;  // the last frame written, as the viewer has it
  std::optional<Frame> pending_;
  std::int32_t lastDelay_ = 10;
  std::size_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace keplets
