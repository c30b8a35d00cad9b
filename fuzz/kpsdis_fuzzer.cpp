// The disassembler on any file: no fault, and a file it finds well formed, or
// whose only fault is its version byte, comes back as source that assembles
// to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "assembly/assembler.h"
#include "assembly/disassembler.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keplets::kps;
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const bool addresses = size > 0 && (data[size - 1] & 1) != 0;
  const Disassembly listing = Disassemble(file, DisassemblyOptions{addresses});
  if (!listing.WellFormed() && !keplets::fuzz::OnlyTheVersionIsAmiss(file)) return 0;
  const Assembly again = Assemble(listing.source);
  if (!again.Succeeded() || again.bytes != file) {
    std::fprintf(stderr, "a well-formed file does not come back as the same bytes:\n%s\n",
                 listing.source.c_str());
    __builtin_trap();
  }
  return 0;
}
