#include "assembly/disassembler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "assembly/syntax.h"
#include "base/digits.h"
#include "base/text.h"
#include "script/kps_file.h"

namespace keplets::kps {
namespace {

using LabelRecord = KpsLabelRecord;

// A label record as it will be written: at its place in the code, or as a
// .label directive where the code's own labels cannot say it.
struct Placement {
  // Points into the vector of records, which must stay alive and unchanged until the labels are
  // written.
  const LabelRecord* record = nullptr;
  bool inlined = false;
  std::string why;  // for a .label directive: what keeps it out of the code
};

// A stretch of the code section: one instruction, or bytes that are written
// as data.
struct CodeItem {
  std::size_t address = 0;  // 1-based position of the first byte
  std::size_t length = 0;
  const OpcodeInfo* info = nullptr;  // null for data
  // One entry per operand in table order, without length bytes; a mode or kind operand is a single
  // byte.
  std::vector<std::string> operands;
  std::string note;  // for data: why it is not written as an instruction
};

// An item of 60 data bytes is written as lines of 24, 24 and 12.
constexpr std::size_t kDataBytesPerLine = 24;

std::string Offset(std::size_t offset) { return "at offset " + std::to_string(offset); }

// Reads the items of the file in front of the code the way the loader does,
// with its rule that every length byte and every text must leave bytes
// after it.
class HeaderReader {
 public:
  HeaderReader(std::string_view file, Disassembly& out) : cursor_(file), out_(out) {}

  std::size_t Position() const { return cursor_.Position(); }
  std::size_t Remaining() const { return cursor_.Remaining(); }

  // A length byte and its text, or nothing (with an error) when the file
  // ends too soon for them.
  std::optional<std::string> Text(const std::string& what) {
    if (!cursor_.HasLengthByte()) {
      CutOff(what, kKpsLengthByteNeeds);
      return std::nullopt;
    }
    // Kept from before the length byte is taken, so the error names the offset of that byte and
    // not of the text.
    const std::size_t start = cursor_.Position();
    const std::size_t length = cursor_.Front();
    cursor_.Take(1);
    if (!cursor_.HasText(length)) {
      // Tells two failures apart. With a length of 5 and 3 bytes left the text itself is short;
      // with 5 left it is all there, but nothing comes after it as the format requires.
      const std::size_t after = Remaining();
      Fail(Offset(start) + ": " + what + " says " + std::to_string(length) + " bytes, but " +
           (after < length ? "only " + std::to_string(after) + " follow its length byte"
                           : std::string("nothing follows them")));
      return std::nullopt;
    }
    return std::string(cursor_.Take(length));
  }

  // The minimum counts the byte itself as well as what has to follow it.
  std::optional<std::uint8_t> Byte(std::size_t atLeast, const std::string& what) {
    if (Remaining() < atLeast) {
      CutOff(what, atLeast);
      return std::nullopt;
    }
    const std::uint8_t byte = cursor_.Front();
    cursor_.Take(1);
    return byte;
  }

  // Makes no length check of its own, so the caller must know that the bytes are there.
  void Skip(std::size_t count) { cursor_.Take(count); }

  void CutOff(const std::string& what, std::size_t needed) {
    Fail(Offset(Position()) + ": " + what + " is cut off: " + std::to_string(Remaining()) +
         (Remaining() == 1 ? " byte remains" : " bytes remain") + " where at least " +
         std::to_string(needed) + " are needed");
  }

  // The message is copied into the source before it is moved into the errors, so the order
  // matters. The note says that reading stops, so callers have to give up after this.
  void Fail(std::string message) {
    out_.source += "; reading stops here: " + message + "\n";
    out_.errors.push_back(std::move(message));
  }

 private:
  KpsCursor cursor_;
  Disassembly& out_;
};

// Accepts just the form in which the assembler writes a label's position: "7" or "0", but not "07"
// or an empty text. Ten digits at most keep std::stoull from overflowing.
bool IsPlainDecimal(std::string_view text) {
  if (text.empty() || text.size() > 10) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  return std::all_of(text.begin(), text.end(), IsDecimalDigit);
}

// Picks a spelling that the assembler reads back as the same operand bytes. Mode and kind look at
// the first byte without a test, so they need the one-byte operands that DecodeAt delivers.
std::string ShowOperand(const OpcodeInfo& info, OperandKind kind, const std::string& bytes) {
  switch (kind) {
    case OperandKind::Mode: {
      if (auto word = WordOfModeByte(info.op, bytes[0])) return std::string(*word);
      return IsBareWord(bytes) ? bytes : QuoteText(bytes, '\'');
    }
    case OperandKind::Kind: {
      auto kind_value = std::uint8_t(bytes[0]);
      if (auto word = WordOfKind(kind_value)) return std::string(*word);
      return std::to_string(kind_value);
    }
    case OperandKind::Txt:
      // The assembler puts the quote marks back around double-quoted text.
      if (bytes.size() >= 2 && bytes.front() == '"' && bytes.back() == '"')
        return QuoteText(std::string_view(bytes).substr(1, bytes.size() - 2), '"');
      // Single quotes are used because the assembler stores such text without marks; double quotes
      // would add two bytes to the operand.
      return IsBareWord(bytes) ? bytes : QuoteText(bytes, '\'');
    default:
      return ShowWord(bytes);
  }
}

// The mnemonic and the operands as the source writes them.
std::string InstructionLine(const OpcodeInfo& info, const std::vector<std::string>& operands) {
  std::string line(info.mnemonic);
  for (std::size_t i = 0; i < operands.size(); ++i)
    line += ' ' + ShowOperand(info, info.operands[i], operands[i]);
  return line;
}

// What DecodeAt found at one place. With no info the length stays 0, and the caller has to choose
// how many bytes to take.
struct Decoded {
  const OpcodeInfo* info = nullptr;  // null: no opcode of the table
  bool exactBytes = false;           // the opcode bytes as the table has them
  bool complete = false;             // all operands lie inside the code
  std::size_t length = 0;            // up to the end of the code when incomplete
  std::vector<std::string> operands;
};

Decoded DecodeAt(std::string_view code, std::size_t index) {
  Decoded decoded;
  const char first = code[index];
  const char second = code[index + 1];
  auto value = std::uint16_t(std::uint8_t(LowerCaseByte(first)) |
                             (std::uint8_t(LowerCaseByte(second)) << 8));
  decoded.info = FindOpcode(value);
  if (!decoded.info) return decoded;
  decoded.exactBytes = first == decoded.info->bytes[0] && second == decoded.info->bytes[1];
  // The operands as the interpreter reads them: what the code still has,
  // a missing one empty (a missing kind byte 0).
  std::size_t at = index + 2;
  for (std::size_t i = 0; i < decoded.info->operandCount; ++i) {
    OperandKind kind = decoded.info->operands[i];
    const bool present = at < code.size();
    if (kind == OperandKind::Mode || kind == OperandKind::Kind) {
      if (present)
        decoded.operands.emplace_back(1, code[at]);
      else
        decoded.operands.emplace_back(kind == OperandKind::Kind ? std::string(1, '\0') : "");
      at += 1;
      continue;
    }
    const std::size_t length = present ? std::uint8_t(code[at]) : 0;
    decoded.operands.emplace_back(code.substr(std::min(at + 1, code.size()), length));
    at += 1 + length;
  }
  decoded.complete = at <= code.size();
  decoded.length = decoded.complete ? at - index : code.size() - index;
  return decoded;
}

// Cuts the code into instructions and data. A label address is always the
// start of an item, so that the label can stand in front of it.
std::vector<CodeItem> DecodeCode(std::string_view code, const std::set<std::size_t>& labelAddresses,
                                 Disassembly& out) {
  std::vector<CodeItem> items;
  std::size_t address = 1;
  while (address <= code.size()) {
    // Finds the first label strictly behind this address; one at the address itself is already at
    // an item's start. Without a further label the limit is one past the end of the code.
    auto split = labelAddresses.upper_bound(address);
    std::size_t next = split == labelAddresses.end() ? code.size() + 1 : *split;
    CodeItem item;
    item.address = address;
    const std::size_t index = address - 1;
    if (index + 2 > code.size()) {
      item.length = 1;
      item.note = "one byte left at the end of the code, too short for an opcode";
      out.warnings.push_back("the code ends with a lone byte at address " +
                             std::to_string(address) + ", too short for an opcode");
    } else {
      Decoded decoded = DecodeAt(code, index);
      std::string opcode = QuoteText(code.substr(index, 2), '"');
      std::string name = decoded.info ? std::string(decoded.info->mnemonic) : "";
      if (!decoded.info) {
        // With no known opcode there is no length to go by, so everything up to the next label
        // becomes data.
        item.length = next - address;
        item.note = "opcode " + opcode + " is none of the instructions; the program goes idle here";
      } else if (address + std::max<std::size_t>(decoded.length, 2) > next) {
        // An instruction of 6 bytes at address 5 would end before 11; with a label at 9 the bytes
        // 5 to 8 become data instead. This case is tested before the cut-off one, so an incomplete
        // instruction with a label in its remaining bytes is explained by the label.
        item.length = next - address;
        item.note = "read from here, " + name + " would run into the label at address " +
                    std::to_string(next);
      } else if (!decoded.complete) {
        item.length = decoded.length;
        item.note = name + " cut off by the end of the code";
        out.warnings.push_back("the code ends in the middle of the " + name + " at address " +
                               std::to_string(address));
      } else if (!decoded.exactBytes) {
        // The assembler writes the opcode bytes of its table, so an instruction line would change
        // the letter case of these. Data keeps them as they are.
        item.length = decoded.length;
        item.note = name + " written with the opcode bytes " + opcode +
                    "; it runs like the lower-case form";
      } else {
        item.length = decoded.length;
        item.info = decoded.info;
        item.operands = std::move(decoded.operands);
      }
    }
    // Each branch sets a length of at least 1, so the loop moves on and ends.
    address += item.length;
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<Placement> PlaceLabels(const std::vector<LabelRecord>& records, std::size_t codeSize,
                                   std::multimap<std::size_t, Placement>& byAddress) {
  std::vector<Placement> placements;
  std::size_t cursor = 1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const LabelRecord& record = records[i];
    Placement placement;
    placement.record = &record;
    bool repeated = std::any_of(
        records.begin(), records.begin() + std::ptrdiff_t(i),
        [&](const LabelRecord& earlier) { return EqualsIgnoringCase(earlier.name, record.name); });
    std::size_t address =
        IsPlainDecimal(record.address) ? std::size_t(std::stoull(record.address)) : 0;
    if (!IsPlainDecimal(record.address)) {
      placement.why = "address text not in plain decimal";
    } else if (address == 0 || address > codeSize + 1) {
      placement.why = "address " + record.address + " lies outside the code";
    } else if (repeated) {
      placement.why = "repeats the name of an earlier label";
    } else if (address < cursor) {
      placement.why = "out of address order";
    } else {
      placement.inlined = true;
      cursor = address;
    }
    byAddress.emplace(placement.inlined ? address : cursor, placement);
    placements.push_back(placement);
  }
  return placements;
}

void WriteLabel(const Placement& placement, std::string& source) {
  const LabelRecord& record = *placement.record;
  if (placement.inlined) {
    source += ShowWord(record.name) + ":\n";
    return;
  }
  source += ".label " + ShowWord(record.name) + ' ' + ShowWord(record.address) + "  ; " +
            placement.why + '\n';
}

void WriteItem(const CodeItem& item, std::string_view code, const DisassemblyOptions& options,
               std::string& source) {
  auto withAddress = [&](std::string line, std::size_t address) {
    if (options.showAddresses) {
      // Pads short lines so the addresses line up. The test is needed because resize would cut a
      // longer line.
      if (line.size() < 40) line.resize(40, ' ');
      line += " ; " + std::to_string(address);
    }
    return line + '\n';
  };
  if (item.info) {
    source += withAddress("    " + InstructionLine(*item.info, item.operands), item.address);
    return;
  }
  source += "    ; " + item.note + '\n';
  // Each line gets the address of its own first byte: an item at 10 with 60 bytes shows 10, 34 and
  // 58.
  for (std::size_t done = 0; done < item.length; done += kDataBytesPerLine) {
    std::size_t count = std::min(kDataBytesPerLine, item.length - done);
    source +=
        withAddress("    .bytes " + QuoteText(code.substr(item.address - 1 + done, count), '"'),
                    item.address + done);
  }
}

}  // namespace

Disassembly Disassemble(std::string_view file, const DisassemblyOptions& options) {
  Disassembly out;
  std::string& source = out.source;
  HeaderReader reader(file, out);

  if (file.size() < kKpsMagicNeeds) {
    reader.Fail("the file is " + std::to_string(file.size()) +
                " bytes long, too short for the magic and the version byte");
    return out;
  }
  if (!file.starts_with(kKpsMagic)) {
    std::string message = Offset(0) + ": the file begins with " +
                          QuoteText(file.substr(0, kKpsMagic.size()), '"') + ", not " +
                          QuoteText(kKpsMagic, '"');
    source += "; " + message + "; read on as if it were a KPS file\n";
    out.errors.push_back(std::move(message));
  }
  reader.Skip(kKpsMagic.size());
  auto version = reader.Byte(kKpsVersionNeeds, "the version byte");
  if (!version) return out;
  if (*version != kKpsVersion) {
    out.errors.push_back(Offset(4) + ": the version byte is " + std::to_string(*version) +
                         ", not 1: the loader reports a fault but runs the program");
    source += ".format " + std::to_string(*version) + '\n';
  }
  if (reader.Remaining() < kKpsReservedNeeds) {
    reader.CutOff("the reserved field", kKpsReservedNeeds);
    return out;
  }
  std::array<std::uint8_t, kKpsReservedSize> reserved{};
  for (auto& byte : reserved) byte = *reader.Byte(1, "a reserved byte");
  if (reserved != decltype(reserved){})
    source += ".reserved " + std::to_string(reserved[0]) + ' ' + std::to_string(reserved[1]) + ' ' +
              std::to_string(reserved[2]) + '\n';

  for (std::size_t field = 0; field < std::size(kHeaderDirectives); ++field) {
    auto text = reader.Text("header field " + std::to_string(field + 1) + " (" +
                            std::string(kHeaderDirectives[field]) + ")");
    if (!text) return out;
    source += std::string(kHeaderDirectives[field]) + ' ' + QuoteText(*text, '"') + '\n';
  }

  auto count = reader.Byte(kKpsLengthByteNeeds, "the label count");
  if (!count) return out;
  std::vector<LabelRecord> records;
  const std::size_t labelsStart = source.size();
  for (std::size_t i = 0; i < *count; ++i) {
    std::string which = "label " + std::to_string(i + 1) + " of " + std::to_string(*count);
    auto name = reader.Text("the name of " + which);
    if (!name) break;
    auto address = reader.Text("the address of " + which + " (" + ShowWord(*name) + ")");
    if (!address) break;
    records.push_back(LabelRecord{std::move(*name), std::move(*address)});
  }
  if (records.size() < *count) {
    // Show what was read, in front of the note on where reading stopped;
    // there is no code to place the labels in.
    std::string read;
    for (const auto& record : records)
      read += ".label " + ShowWord(record.name) + ' ' + ShowWord(record.address) + '\n';
    source.insert(labelsStart, read);
    return out;
  }

  std::string_view code = file.substr(reader.Position());
  std::multimap<std::size_t, Placement> labelsAt;
  std::vector<Placement> placements = PlaceLabels(records, code.size(), labelsAt);
  std::set<std::size_t> inlineAddresses;
  for (const auto& placement : placements)
    if (placement.inlined)
      inlineAddresses.insert(std::size_t(std::stoull(placement.record->address)));

  std::vector<CodeItem> items = DecodeCode(code, inlineAddresses, out);
  auto label = labelsAt.begin();
  auto writeLabelsUpTo = [&](std::size_t address) {
    if (label == labelsAt.end() || label->first > address) return;
    if (!source.ends_with("\n\n")) source += '\n';
    for (; label != labelsAt.end() && label->first <= address; ++label)
      WriteLabel(label->second, source);
  };
  source += '\n';
  for (const auto& item : items) {
    writeLabelsUpTo(item.address);
    WriteItem(item, code, options, source);
  }
  writeLabelsUpTo(code.size() + 1);
  return out;
}

std::optional<CodeInstruction> InstructionAt(std::string_view code, std::size_t address) {
  if (address < 1 || address + 1 > code.size()) return std::nullopt;
  Decoded decoded = DecodeAt(code, address - 1);
  if (!decoded.info) return std::nullopt;
  CodeInstruction instruction{decoded.info, std::move(decoded.operands), {}, !decoded.complete};
  instruction.text = InstructionLine(*instruction.info, instruction.operands);
  return instruction;
}

}  // namespace keplets::kps
