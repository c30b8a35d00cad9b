#include "tests/support/shipped_sources.h"

#include "assembly/assemble_file.h"
#include "tests/support/test_system.h"

namespace keplets::testing {

kps::AssembleOptions ShippedSourceOptions(const std::filesystem::path& source) {
  kps::AssembleOptions options;
  options.fileName = source.string();
  options.includes = kps::FileIncludes({KEPLETS_SOURCE_DIR "/library"});
  return options;
}

kps::Assembly AssembleShipped(const std::filesystem::path& source) {
  return kps::Assemble(ReadFile(source), ShippedSourceOptions(source));
}

}  // namespace keplets::testing
