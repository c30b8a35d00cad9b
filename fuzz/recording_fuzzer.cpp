// The recorder's streaming path: frames of random sizes, depths and changes,
// repeats among them, handed to a writer that may fail at any write. The
// shortcut for repeated frames and its plain twin make the same bytes; what
// they make reads back as a GIF of every frame; after a failed write nothing
// more is written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "keplets_run/pictures.h"
#include "platform/image.h"
#include "tests/support/gif_frames.h"

namespace {

using namespace keplets;

struct Sink {
  std::string bytes;
  int writesLeft = -1;  // -1: every write succeeds
  bool offeredAfterFailure = false;
  bool failed = false;
  GifRecording::Writer Writer() {
    return [this](std::string_view piece, std::string& failure) {
      if (failed) offeredAfterFailure = true;
      if (writesLeft == 0) {
        failed = true;
        failure = "No space left on device";
        return false;
      }
      if (writesLeft > 0) --writesLeft;
      bytes += piece;
      return true;
    };
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Sink shortcutSink, plainSink;
  shortcutSink.writesLeft = plainSink.writesLeft = in.ConsumeIntegralInRange(-1, 12);
  GifRecording shortcut(shortcutSink.Writer()),
      plain(plainSink.Writer(), false, GifRecording::Repeats::kSearched);
  Image image;
  std::size_t frames = 0;
  bool going = true;
  for (int step = 0; step < 24 && in.remaining_bytes() > 0 && going; ++step) {
    if (image.width == 0 || in.ConsumeIntegralInRange(0, 7) == 0) {
      Image other;
      if (!InitImage(other, in.ConsumeIntegralInRange(1, 48), in.ConsumeIntegralInRange(1, 48),
                     in.ConsumeBool() ? 4 : 2, in.ConsumeIntegral<std::uint32_t>()))
        __builtin_trap();
      image = std::move(other);
    }
    for (int boxes = in.ConsumeIntegralInRange(0, 3); boxes > 0; --boxes)
      DrawLine(image, in.ConsumeIntegralInRange(-4, 52), in.ConsumeIntegralInRange(-4, 52),
               in.ConsumeIntegralInRange(-4, 52), in.ConsumeIntegralInRange(-4, 52),
               in.ConsumeIntegral<std::uint32_t>(),
               in.PickValueInArray({Shape::Line, Shape::Box, Shape::FilledBox}));
    const double seconds = in.ConsumeFloatingPointInRange(0.0, 1e6);
    const bool a = shortcut.AddFrame(image, seconds), b = plain.AddFrame(image, seconds);
    if (a != b) __builtin_trap();
    going = a;
    frames += a ? 1 : 0;
  }
  const bool finishedA = going && shortcut.Finish(), finishedB = going && plain.Finish();
  if (finishedA != finishedB || shortcutSink.bytes != plainSink.bytes) __builtin_trap();
  if (shortcutSink.offeredAfterFailure || plainSink.offeredAfterFailure) __builtin_trap();
  if (finishedA && keplets::testing::DecodeGifFrames(shortcutSink.bytes).size() != frames)
    __builtin_trap();
  if (!finishedA && frames > 0 && !shortcutSink.failed) __builtin_trap();
  return 0;
}
