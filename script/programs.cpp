// The program table and the KPS loader. A faulty file is not refused: the
// parse records the fault and goes on, so whatever can be read of it runs.
#include "script/programs.h"

#include <optional>
#include <string>

#include "base/numbers.h"
#include "base/text.h"
#include "kernel/system.h"
#include "platform/platform.h"
#include "script/kps_file.h"
#include "script/labels.h"

namespace keplets {
namespace {

// A length byte followed by that many bytes, with the loader's rules for what
// is missing: without room for the length byte the length read last stays in
// use; without room for the text the text of before stays in place. Returns
// false on either fault.
bool ReadLengthPrefixed(KpsCursor& cursor, std::size_t& length, std::string& text) {
  bool ok = true;
  if (cursor.HasLengthByte()) {
    length = cursor.Front();
    cursor.Take(1);
  } else {
    ok = false;
  }
  if (cursor.HasText(length)) {
    text = std::string(cursor.Take(length));
  } else {
    ok = false;
  }
  return ok;
}

}  // namespace

Program& ProgramTable::Add(Program program) {
  if (budget_)
    budget_->Charge(RecordBytes(sizeof(Program)) + TextBytes(program.fileName) +
                    TextBytes(program.code));
  return entries.emplace_back(std::move(program));
}

void ProgramTable::SetCode(std::int32_t index, std::string code) {
  Program& program = entries[std::size_t(index)];
  if (budget_)
    ChangeChargedText(*budget_, program.code, [&](std::string& text) { text = std::move(code); });
  else
    program.code = std::move(code);
  program.version = ++lastVersion_;
}

void ProgramTable::Renumber(std::int32_t index, std::uint32_t number) {
  Program& program = entries[std::size_t(index)];
  program.number = number;
  program.version = ++lastVersion_;
}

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
  Program entry;
  entry.fileName = std::string(TrimBlanks(path));
  Program& program = system.programs.Add(std::move(entry));
  program.number = NewProgramNumber(system);
  program.colour = system.theme.kepletText;
  return program.number;
}

bool ParseProgram(System& system, std::string_view contents, std::int32_t index) {
  KpsCursor reader(contents);
  bool fault = false;

  if (reader.Remaining() < kKpsMagicNeeds) fault = true;
  if (!reader.StartsWith(kKpsMagic)) fault = true;
  reader.Take(kKpsMagic.size());

  if (reader.Remaining() < kKpsVersionNeeds) fault = true;
  if (reader.Remaining() >= 1 && reader.Front() != kKpsVersion) fault = true;
  reader.Take(1);

  if (reader.Remaining() < kKpsReservedNeeds) fault = true;
  reader.Take(kKpsReservedSize);

  std::size_t headerLength = 0;
  std::string headerField;
  for (std::size_t field = 0; field < kKpsHeaderFieldCount; ++field)
    if (!ReadLengthPrefixed(reader, headerLength, headerField)) fault = true;

  // Without the label count the parse ends: no labels, no code.
  if (!reader.HasLengthByte()) return true;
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
  system.programs.SetCode(index, std::string(reader.Rest()));
  system.decoded.Forget(index);  // decoded from the code this replaces
  system.programs.entries[std::size_t(index)].pc =
      static_cast<std::int32_t>(FindLabel(system, index, "main"));
  return fault;
}

std::uint32_t LoadProgram(System& system, std::string_view path) {
  const std::optional<std::string> contents = system.platform.ReadFile(std::string(path));
  if (!contents || contents->empty()) return 0;
  const std::uint32_t number = AddProgram(system, path);
  const bool fault = ParseProgram(system, *contents, system.programs.HighestIndex());
  return fault ? 0 : number;
}

std::string ScopedName(const System& system, std::int32_t programIndex, std::string_view name) {
  std::string scoped = std::to_string(system.programs.entries[std::size_t(programIndex)].number);
  scoped += '.';
  scoped += name;
  return scoped;
}

}  // namespace keplets
