// The pictures keplets-run writes besides the system's own BMP screenshot: a
// PNG file of the screen and an animated GIF recording of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "platform/image.h"

struct GifFileType;

namespace keplets {

// The image's colours as 8-bit red, green, blue, row after row.
std::vector<std::uint8_t> RgbPixels(const Image& image);

// A PNG file of the image; empty when the encoder fails or memory runs out.
std::string EncodePng(const Image& image);

// Whether a picture of that name is written as PNG: it ends in .png, in any
// letter case.
bool NamesPng(const std::string& path);

// Writes the screen as PNG or BMP, by the file name, never half. False when
// it cannot, memory running out included.
struct System;
bool SaveScreenPicture(System& system, const std::string& path);

// An animated GIF made frame by frame and handed on as it is made, so that
// it holds at most two frames: the last one written and the one waiting for
// its delay. Each frame shows until the next one's time comes, so its delay
// is the difference of the two times (the last frame keeps the delay of the
// one before it). A frame writes only the rectangle in which it differs from
// the frame before and leaves the rest standing; the colours are exact where
// the rectangle has at most 256 of them, and are reduced to 256 by the
// library's quantizer where it has more.
class GifRecording {
 public:
  // Takes each piece of the file as it is made; false, with the reason,
  // ends the recording.
  using Writer = std::function<bool(std::string_view bytes, std::string& failure)>;

  // How a frame equal to the last one written is found: not at all, so that
  // even a repeat's rectangle is searched pixel by pixel; by comparing the
  // two; or first by the image's version, as a frame of the same image that
  // nothing wrote since. `wholeFrames` writes every frame whole. The first
  // of each are the plain forms the shortcuts are tested against.
  enum class Repeats { kSearched, kCompared, kUnwritten };
  explicit GifRecording(Writer writer, bool wholeFrames = false,
                        Repeats repeats = Repeats::kUnwritten);
  ~GifRecording();
  GifRecording(const GifRecording&) = delete;
  GifRecording& operator=(const GifRecording&) = delete;

  // `seconds`: the clock's reading when the frame was taken. All frames have
  // the size of the first. False once the recording has ended: a write
  // failed or memory ran out (Failure says which).
  bool AddFrame(const Image& image, double seconds);
  std::size_t FrameCount() const { return frames_; }
  // Writes the last frame and the end of the file. False when the recording
  // failed or holds no frame.
  bool Finish();
  const std::string& Failure() const { return failure_; }
  // Ends the recording for a reason found outside it.
  bool Fail(std::string reason);

 private:
  // A screen picture as its stored pixels, rows packed without padding; a
  // frame without pixels repeats the one written before it.
  struct Frame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerPixel = 0;
    std::vector<std::uint8_t> pixels;
    double seconds = 0;
    bool repeat = false;
    // The image these pixels are of, at this version of its changes.
    const Image* source = nullptr;
    std::uint64_t version = 0;
  };
  Frame Capture(const Image& image, double seconds) const;
  bool SameAsShown(const Image& image);
  bool WritePending(std::int32_t delay);
  bool WriteHeader(const Frame& frame);
  bool Flush();
  static int Output(GifFileType* gif, const std::uint8_t* data, int length);

  Writer writer_;
  bool wholeFrames_;
  Repeats repeats_;
  GifFileType* gif_ = nullptr;
  std::string buffer_;          // made but not yet handed to the writer
  std::optional<Frame> shown_;  // the last frame written, as the viewer has it
  std::optional<Frame> pending_;
  std::int32_t lastDelay_ = 10;
  std::size_t frames_ = 0;
  bool failed_ = false;
  std::string failure_;
};

// keplets-run's --record: a recording streamed into its file. A failure,
// at the start or on the way, is told on `messages`; the run goes on without
// the recording, and a file left half written is removed.
class RecordingFile {
 public:
  RecordingFile(std::string path, GifRecording::Repeats repeats, std::ostream& messages);
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  bool Recording() const { return gif_.has_value(); }
  void AddFrame(const Image& image, double seconds);
  void Finish();

 private:
  void End();

  std::string path_;
  std::ostream& messages_;
  StreamedFile file_;
  std::optional<GifRecording> gif_;
};

}  // namespace keplets
