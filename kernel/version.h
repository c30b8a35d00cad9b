// The system's version: the start values of the three version variables, and
// the one way it is written, "0.0 build 0011", in the version caption of the
// Desktop and the panic screen and in every program's --version. The build
// packages the same numbers as 0.0.11 (packaging/CMakeLists.txt reads them here).
#pragma once

#include <string>
#include <string_view>

namespace keplets {

struct System;

inline constexpr const char* kVersionMajor = "0";
inline constexpr const char* kVersionMinor = "0";
inline constexpr const char* kVersionBuild = "11";

// "MAJOR.MINOR build 00BUILD": the build number is always written after "00".
inline std::string VersionText(std::string_view major, std::string_view minor,
                               std::string_view build) {
  return std::string(major) + "." + std::string(minor) + " build 00" + std::string(build);
}

inline std::string VersionText() {
  return VersionText(kVersionMajor, kVersionMinor, kVersionBuild);
}

// "DOS Keplets (Version: 0.0 build 0011)" from the three version variables.
std::string VersionCaption(System& system);

}  // namespace keplets
