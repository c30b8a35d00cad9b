/*
 * Prepares the process the fuzzers run in and judges or hashes their input. EnterScratchFolder
 * changes the current directory, so it must come before any relative path is used; the hash
 * depends on the bytes alone, so a run seeded from it can be repeated.
 */
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "assembly/disassembler.h"
#include "script/kps_file.h"

namespace keplets::fuzz {

void EnterScratchFolder() {
  std::random_device device;
  const auto base = std::filesystem::temp_directory_path();
  std::filesystem::path path;
  for (;;) {
    path = base / ("keplets-fuzz-" + std::to_string(device()));
    // A name already taken gives false and another number is tried; other failures throw.
    if (std::filesystem::create_directory(path)) break;
  }
  for (const char* folder : {"apps", "images", "ss"})
    std::filesystem::create_directory(path / folder);
  std::filesystem::current_path(path);
  // Gone again when the fuzzer ends normally (a crash leaves it to be looked at).
  static const std::filesystem::path scratch = path;
  // The lambda can capture nothing, hence the static path, which is built before this registration
  // and so outlives the handler's run.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
}

bool WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

std::FILE* NullOutput() {
  static std::FILE* const null = std::fopen("/dev/null", "w");
  return null;
}

std::uint64_t HashBytes(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

bool OnlyTheVersionIsAmiss(std::string_view file) {
  constexpr std::size_t kVersionAt = 4;
  // The size test keeps the index valid, and a file with the right version is turned away before
  // the costlier disassembly.
  if (file.size() <= kVersionAt || std::uint8_t(file[kVersionAt]) == kKpsVersion) return false;
  std::string mended(file);
  mended[kVersionAt] = char(kKpsVersion);
  return kps::Disassemble(mended).WellFormed();
}

}  // namespace keplets::fuzz
