// The shipped sources (apps/, docs/) as the build assembles them: with the
// include library of the source tree.
#pragma once

#include <filesystem>

#include "assembly/assembler.h"

namespace keplets::testing {

// Options naming the source and finding its includes beside it and in library/.
kps::AssembleOptions ShippedSourceOptions(const std::filesystem::path& source);
// The file at the path, read and assembled with those options.
kps::Assembly AssembleShipped(const std::filesystem::path& source);

}  // namespace keplets::testing
