// Helpers the fuzzers share: a scratch folder the whole fuzzing process runs
// in, and a quiet console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace keplets::fuzz {

// Makes a new folder under the system's temporary folder, with apps/, images/
// and ss/ as the ready-to-run folder has them, and makes it the current
// directory for the rest of the process; it is removed at the exit.
void EnterScratchFolder();

// Writes bytes as the whole content of a file; false on failure.
bool WriteBytes(const std::string& path, std::string_view bytes);

// A null device for the panic screens' text.
std::FILE* NullOutput();

// A 64-bit hash of the input, to seed what is derived from it.
std::uint64_t HashBytes(const std::uint8_t* data, std::size_t size);

// Whether a KPS file's one fault is a version byte other than 1: with 1 in
// its place the disassembler finds it well formed.
bool OnlyTheVersionIsAmiss(std::string_view file);

}  // namespace keplets::fuzz
