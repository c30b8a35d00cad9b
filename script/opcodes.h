// The one opcode table: every instruction's bytes, value, mnemonic and operand
// shapes, read by the interpreter, the assembler and the disassembler alike.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace keplets {

enum class OperandKind : std::uint8_t {
  Label,   // a label name of the program
  Var,     // a variable of the program
  Num,     // a number literal or a variable (NumberOperand)
  Txt,     // a quoted literal or a variable (TextOperand)
  Lit,     // literal text
  Keplet,  // a Keplet short name
  Mode,    // one raw byte, lower-cased, no length byte
  Kind,    // one raw byte 0 to 255, no length byte
};

// The instructions, each with what it does (docs/kps.md gives the details).
enum class Op : std::uint8_t {
  Jump,    // go on at the label, ending the slice; no such label: idle
  Hold,    // stay on this instruction in every later slice
  Pause,   // sleep through the next 49 slices
  Run,     // load and start the KPS file whose path the variable holds
  Kset,    // set a Keplet property (only "visible" does anything)
  Kopen,   // open a Keplet; the name variable then holds its full name
  Text,    // draw the text in the drawing colour into the named image
  Shape,   // draw a filled box, a box outline or a line into the named image
  Rgb,     // drawing colour := opaque red, green, blue (each 0 to 255)
  Pace,    // mode "a": up to 1000 instructions this slice; else end it here
  Cnew,    // make a control of the kind on the Keplet; kind 0 is a timer
  Cset,    // set a control or timer property to the literal value
  Ink,     // drawing colour := the variable's number as 32-bit ARGB
  Csetv,   // set a control or timer property to a variable's value
  Dimint,  // define an integer variable of the program
  Dimstr,  // define a string variable of the program
  Let,     // destination := the literal, or the "system." variable it names
  Add,     // destination := first + second, wrapping at 32 bits
  Sub,     // destination := first - second, wrapping at 32 bits
  Mul,     // destination := first * second, wrapping at 32 bits
  Div,     // destination := first / second towards zero; 0 for a 0 divisor
  Cat,     // destination := first text, then the second
  Keys,    // append the Keplet's typed keys to the destination, emptying them
};

struct OpcodeInfo {
  Op op;
  char bytes[3];  // the two lower-case opcode bytes
  std::string_view mnemonic;
  std::uint8_t operandCount;
  std::array<OperandKind, 6> operands;

  // The two bytes read as a little-endian number, the first byte low.
  constexpr std::uint16_t Value() const {
    return std::uint16_t(std::uint8_t(bytes[0]) | (std::uint8_t(bytes[1]) << 8));
  }
};

inline constexpr std::size_t kOpcodeCount = 23;

using K = OperandKind;
inline constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodes{{
    {Op::Jump, "aa", "JUMP", 1, {K::Label}},
    {Op::Hold, "ab", "HOLD", 0, {}},
    {Op::Pause, "ad", "PAUSE", 0, {}},
    {Op::Run, "ae", "RUN", 1, {K::Var}},
    {Op::Kset, "b1", "KSET", 3, {K::Keplet, K::Lit, K::Lit}},
    {Op::Kopen, "ba", "KOPEN", 6, {K::Var, K::Var, K::Var, K::Var, K::Var, K::Var}},
    {Op::Text, "bc", "TEXT", 4, {K::Var, K::Var, K::Var, K::Var}},
    {Op::Shape, "be", "SHAPE", 6, {K::Mode, K::Var, K::Var, K::Var, K::Var, K::Var}},
    {Op::Rgb, "bg", "RGB", 3, {K::Var, K::Var, K::Var}},
    {Op::Pace, "bh", "PACE", 1, {K::Mode}},
    {Op::Cnew, "bi", "CNEW", 3, {K::Keplet, K::Lit, K::Kind}},
    {Op::Cset, "bj", "CSET", 4, {K::Keplet, K::Lit, K::Lit, K::Lit}},
    {Op::Ink, "bk", "INK", 1, {K::Var}},
    {Op::Csetv, "bl", "CSETV", 4, {K::Keplet, K::Lit, K::Lit, K::Var}},
    {Op::Dimint, "ca", "DIMINT", 1, {K::Var}},
    {Op::Dimstr, "cb", "DIMSTR", 1, {K::Var}},
    {Op::Let, "da", "LET", 2, {K::Var, K::Lit}},
    {Op::Add, "db", "ADD", 3, {K::Var, K::Num, K::Num}},
    {Op::Sub, "dc", "SUB", 3, {K::Var, K::Num, K::Num}},
    {Op::Mul, "dd", "MUL", 3, {K::Var, K::Num, K::Num}},
    {Op::Div, "de", "DIV", 3, {K::Var, K::Num, K::Num}},
    {Op::Cat, "df", "CAT", 3, {K::Var, K::Txt, K::Txt}},
    {Op::Keys, "dg", "KEYS", 2, {K::Var, K::Var}},
}};

// The table lists every Op once, in the order of the enum.
constexpr bool OpcodesFollowTheEnum() {
  for (std::size_t i = 0; i < kOpcodeCount; ++i)
    if (static_cast<std::size_t>(kOpcodes[i].op) != i) return false;
  return static_cast<std::size_t>(Op::Keys) + 1 == kOpcodeCount;
}
static_assert(OpcodesFollowTheEnum(), "kOpcodes holds every Op once, in enum order");

// The table entry of an opcode value (already lower-cased), or null.
constexpr const OpcodeInfo* FindOpcode(std::uint16_t value) {
  for (const auto& info : kOpcodes)
    if (info.Value() == value) return &info;
  return nullptr;
}

}  // namespace keplets
