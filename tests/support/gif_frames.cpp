#include "tests/support/gif_frames.h"

#include <gif_lib.h>

#include <algorithm>

namespace keplets::testing {

std::vector<GifCanvas> DecodeGifFrames(const std::string& bytes) {
  struct Source {
    const std::string* bytes;
    std::size_t at = 0;
  } source{&bytes};
  const auto read = [](GifFileType* gif, GifByteType* out, int length) {
    auto* from = static_cast<Source*>(gif->UserData);
    const std::size_t count = std::min(std::size_t(length), from->bytes->size() - from->at);
    std::copy_n(from->bytes->data() + from->at, count, out);
    from->at += count;
    return int(count);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&source, read, &error);
  std::vector<GifCanvas> frames;
  if (gif == nullptr) return frames;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return frames;
  }
  GifCanvas canvas{gif->SWidth, gif->SHeight,
                   std::vector<std::uint8_t>(std::size_t(gif->SWidth * gif->SHeight * 3))};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int cx = d.Left + x, cy = d.Top + y;
        if (map == nullptr || cx >= canvas.width || cy >= canvas.height) continue;
        const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
        std::uint8_t* at = &canvas.rgb[std::size_t((cy * canvas.width + cx) * 3)];
        at[0] = c.Red;
        at[1] = c.Green;
        at[2] = c.Blue;
      }
    frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return frames;
}

}  // namespace keplets::testing
