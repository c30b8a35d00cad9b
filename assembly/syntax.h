// The words and spellings of the KPS source language that the assembler reads
// and the disassembler writes, kept in one place so that both agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/kps_file.h"
#include "script/opcodes.h"

namespace keplets::kps {

// The directives of the three header fields, in file order.
inline constexpr std::string_view kHeaderDirectives[kKpsHeaderFieldCount] = {".title", ".author",
                                                                             ".version"};
// The other directives.
inline constexpr std::string_view kOtherDirectives[] = {
    ".format", ".reserved", ".bytes", ".label", ".include", ".macro", ".endm", ".const"};

// A word that names a mode character of one instruction (SHAPE fill, PACE burst).
struct ModeWord {
  Op op;
  std::string_view word;
  char byte;
};
inline constexpr ModeWord kModeWords[] = {
    {Op::Shape, "fill", 'a'}, {Op::Shape, "box", 'b'}, {Op::Shape, "line", 'l'},
    {Op::Pace, "burst", 'a'}, {Op::Pace, "end", 'e'},
};

// A word that names a control kind of CNEW.
struct KindWord {
  std::string_view word;
  std::uint8_t kind;
};
inline constexpr KindWord kKindWords[] = {
    {"timer", 0}, {"button", 1}, {"checkbox", 2}, {"scrollbar", 5}, {"progress", 9},
};

// The table entry whose mnemonic is the word in any letter case, or null.
const OpcodeInfo* FindMnemonic(std::string_view word);
std::string_view OperandKindName(OperandKind kind);

std::optional<char> ModeByteOfWord(Op op, std::string_view word);
std::optional<std::string_view> WordOfModeByte(Op op, char byte);
std::optional<std::uint8_t> KindOfWord(std::string_view word);
std::optional<std::string_view> WordOfKind(std::uint8_t kind);

// The operand naming the variable an instruction stores into (KOPEN its
// name variable, which receives the full name), or nothing.
std::optional<std::size_t> StoredOperand(Op op);

// A number from 0 to 255 written in decimal or as 0x followed by hex digits.
std::optional<std::uint8_t> ParseByteNumber(std::string_view word);

// Whether the bytes can stand in the source as a bare word: printable ASCII
// without blanks, quotes or the comment character, and not empty.
bool IsBareWord(std::string_view text);

// The bytes in quotes, with the escapes the assembler reads back: \\, the
// quote itself, \n, \r, \t, and \xHH for every other byte outside 0x20..0x7E.
std::string QuoteText(std::string_view bytes, char quote);

// The text as a bare word where it can be one, else in double quotes.
std::string ShowWord(std::string_view text);

}  // namespace keplets::kps
