// Reading and writing whole files for the KPS tools.
#pragma once

#include <optional>
#include <string>

namespace keplets::kps {

// The bytes of the file, or nothing with the reason in `failure`.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& failure);

// Writes the bytes as the whole content of the file at the path. An ordinary
// file is written to a temporary file in its folder and renamed over the
// path only when all is written, so that a failure leaves no new or
// half-written file behind and an old one as it was. A path that names
// something else, such as a pipe or a device, is written into. Returns
// false with the reason in `failure`.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& failure);

}  // namespace keplets::kps
