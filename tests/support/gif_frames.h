// GIF files read back by giflib, for the tests and the recorder's fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keplets::testing {

// The picture a viewer shows after each frame, as red, green, blue bytes.
struct GifCanvas {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Every frame painted over the ones before, as for frames that are not
// disposed of; empty when giflib cannot read the bytes.
std::vector<GifCanvas> DecodeGifFrames(const std::string& bytes);

}  // namespace keplets::testing
