// The assembler on any source: no fault, and whatever it assembles the
// disassembler reads back, without a fault but perhaps the version byte that
// `.format` chose, as source that assembles to the very same bytes. Its
// .include finds a small library of macros, or the source itself (a cycle),
// and the listing is made too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "assembly/assembler.h"
#include "assembly/disassembler.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keplets::kps;
  using keplets::fuzz::OnlyTheVersionIsAmiss;
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  AssembleOptions options;
  options.fileName = "fuzz";
  options.includes = [source](std::string_view, std::string_view requested,
                              std::string&) -> std::optional<IncludedFile> {
    if (requested == "fuzz") return IncludedFile{"fuzz", std::string(source)};
    return IncludedFile{std::string(requested),
                        ".macro twice a\n  \\a\n  \\a\n.endm\n"
                        ".macro spot v\nat\\@: LET \\v \"\\v\\@\"\n.endm\n"};
  };
  std::size_t listed = 0;
  options.listing = [&](const ListingLine& line) { listed += line.text.size() + line.code.size(); };
  const Assembly assembly = Assemble(source, options);
  for (const Diagnostic& diagnostic : assembly.diagnostics) FormatDiagnostic("fuzz", diagnostic);
  if (!assembly.Succeeded()) return 0;
  const Disassembly listing = Disassemble(assembly.bytes);
  // `.format` may give another version byte, the one fault allowed.
  if (!listing.WellFormed() && !OnlyTheVersionIsAmiss(assembly.bytes)) {
    std::fprintf(stderr, "assembled bytes that the disassembler calls faulty: %s\n",
                 listing.errors.front().c_str());
    __builtin_trap();
  }
  const Assembly again = Assemble(listing.source);
  if (!again.Succeeded() || again.bytes != assembly.bytes) {
    std::fprintf(stderr, "the disassembly does not assemble to the same bytes:\n%s\n",
                 listing.source.c_str());
    __builtin_trap();
  }
  return 0;
}
