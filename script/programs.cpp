// The program table and the KPS loader. A faulty file is not refused: the
// parse records the fault and goes on, so whatever can be read of it runs.
#include "script/programs.h"

#include <optional>
#include <string>

#include "base/numbers.h"
#include "base/text.h"
#include "kernel/system.h"
#include "platform/platform.h"
#include "script/labels.h"

namespace keplets {
namespace {

// The contents of a KPS file, consumed from the front. Every step first asks
// how many bytes remain from where it stands.
class ContentsReader {
 public:
  explicit ContentsReader(std::string_view contents) : rest_(contents) {}

  std::size_t Remaining() const { return rest_.size(); }
  bool StartsWith(std::string_view bytes) const { return rest_.starts_with(bytes); }
  std::uint8_t Front() const { return static_cast<std::uint8_t>(rest_.front()); }
  std::string_view Take(std::size_t count) {
    const std::string_view taken = rest_.substr(0, count);
    rest_.remove_prefix(taken.size());
    return taken;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// A length byte followed by that many bytes, with the loader's rules for what
// is missing: a length byte needs 3 bytes left, else the length read last
// stays in use; a text of length L needs L + 1 bytes left, else the text of
// before stays in place. Returns false on either fault.
bool ReadLengthPrefixed(ContentsReader& reader, std::size_t& length, std::string& text) {
  bool ok = true;
  if (reader.Remaining() >= 3) {
    length = reader.Front();
    reader.Take(1);
  } else {
    ok = false;
  }
  if (reader.Remaining() >= length + 1) {
    text = std::string(reader.Take(length));
  } else {
    ok = false;
  }
  return ok;
}

}  // namespace

std::uint32_t NewProgramNumber(System& system) {
  std::string digits;
  while (digits.size() < 9) {
    const double drawn = system.platform.RandomUniform() * 9999999999.0;
    const std::int64_t whole = RoundToInteger64(drawn).value_or(0);
    digits += std::to_string(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
  }
  digits.resize(9);
  std::uint32_t number = 0;
  for (const char c : digits) number = number * 10 + std::uint32_t(c - '0');
  return number;
}

std::uint32_t AddProgram(System& system, std::string_view path) {
  Program program;
  program.fileName = std::string(TrimBlanks(path));
  program.number = NewProgramNumber(system);
  program.colour = system.theme.kepletText;
  system.programs.entries.push_back(std::move(program));
  return system.programs.entries.back().number;
}

bool ParseProgram(System& system, std::string_view contents, std::int32_t index) {
  ContentsReader reader(contents);
  bool fault = false;

  if (reader.Remaining() < 5) fault = true;
  if (!reader.StartsWith("KPS1")) fault = true;
  reader.Take(4);

  if (reader.Remaining() < 2) fault = true;
  if (reader.Remaining() >= 1 && reader.Front() != 0x01) fault = true;
  reader.Take(1);

  if (reader.Remaining() < 4) fault = true;
  reader.Take(3);

  std::size_t headerLength = 0;
  std::string headerField;
  for (int field = 0; field < 3; ++field)
    if (!ReadLengthPrefixed(reader, headerLength, headerField)) fault = true;

  if (reader.Remaining() < 3) return true;
  const int labelCount = reader.Front();
  reader.Take(1);

  std::size_t length = 0;
  std::string name;
  std::string addressText;
  for (int record = 0; record < labelCount; ++record) {
    if (!ReadLengthPrefixed(reader, length, name)) fault = true;
    if (!ReadLengthPrefixed(reader, length, addressText)) fault = true;
    RegisterLabel(system, index, name, AddressTextToNumber(addressText));
  }

  if (index < 0 || index > system.programs.HighestIndex()) return true;
  Program& program = system.programs.entries[std::size_t(index)];
  program.code = std::string(reader.Rest());
  program.decoded.Clear();
  program.pc = static_cast<std::int32_t>(FindLabel(system, index, "main"));
  return fault;
}

std::uint32_t LoadProgram(System& system, std::string_view path) {
  const std::optional<std::string> contents = ReadFileBytes(std::string(path));
  if (!contents || contents->empty()) return 0;
  const std::uint32_t number = AddProgram(system, path);
  const bool fault = ParseProgram(system, *contents, system.programs.HighestIndex());
  return fault ? 0 : number;
}

}  // namespace keplets
