// What the instruction handlers work with: the slice they run in, their
// operands and the operations that read and write them. A handler reads its
// operands and carries out its effect; how the interpreter keeps decoded
// instructions, found variables and numbers is script/decoded_code.h's and
// the variable store's business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/system.h"
#include "script/decoded_code.h"
#include "script/opcodes.h"

namespace keplets {

// One call of RunTimeSlice.
struct Slice {
  System& system;
  std::int32_t program;
  DecodedCode* code;
  std::int32_t budget = 1;
};

// Found again at every use: an instruction may have grown the table.
inline Program& CurrentProgram(Slice& slice) {
  return slice.system.programs.entries[std::size_t(slice.program)];
}

// The number of an arithmetic operand with nothing called: a literal, or a
// found variable that holds its number. False otherwise.
[[gnu::always_inline]] inline bool NumberAtHand(const OperandState& operand, std::int32_t& number) {
  if (operand.form == OperandForm::Literal) {
    number = operand.number;
    return true;
  }
  return operand.value != nullptr && operand.value->NumberHeld(number);
}

// One operand of the running instruction, as it was read.
class Operand {
 public:
  explicit Operand(OperandState& state) : state_(state) {}

  // The operand's text as read; a mode character lower-cased.
  std::string_view Text() const { return state_.Text(); }
  std::uint8_t KindByte() const { return state_.kindByte; }
  // LET's source: longer than 7 bytes, and the first 7 lower-cased are "system.".
  bool NamesSystemVariable() const { return state_.form == OperandForm::SystemName; }
  // A label operand whose address the decoded code keeps.
  bool LabelKept() const { return state_.form == OperandForm::FoundLabel; }
  // LET's source otherwise, the literal as one shared text.
  SharedText* Literal() const { return state_.literal; }
  // NumberAtHand of the operand.
  bool NumberAtHand(std::int32_t& number) const { return keplets::NumberAtHand(state_, number); }
  // The variable's value once found, or null: found with nothing called.
  VariableValue* FoundValue() const { return state_.value; }

 private:
  friend VariableValue* FindVariable(Slice& slice, Operand name);
  friend std::int32_t NumberOperand(Slice& slice, Operand operand);
  friend std::string_view TextOperand(Slice& slice, Operand operand);
  friend std::uint32_t LabelAddress(Slice& slice, Operand label);
  friend std::int32_t KepletNamedBy(Slice& slice, Operand name);
  friend std::int32_t OwnKeplet(Slice& slice, Operand shortName);
  friend std::uint32_t ControlNamed(Slice& slice, std::int32_t keplet, Operand name);

  OperandState& state_;
};

// The operands of one instruction, in the order they were read.
class Operands {
 public:
  explicit Operands(OperandState* states) : states_(states) {}
  Operand operator[](std::size_t i) const { return Operand(states_[i]); }

 private:
  OperandState* states_;
};

// The value of the program's variable of that name, or null when the
// program has not defined it.
inline VariableValue* FindVariable(Slice& slice, Operand name) {
  if (name.state_.value) return name.state_.value;
  return LookUpVariable(slice.system, slice.program, name.state_);
}

// The variable's text; empty when there is no such variable.
inline std::string VariableText(Slice& slice, Operand name) {
  const VariableValue* value = FindVariable(slice, name);
  return value ? value->Text() : std::string();
}

// RoundToInteger(TextToNumber(VariableText)).
inline std::int32_t VariableNumber(Slice& slice, Operand name) {
  const VariableValue* value = FindVariable(slice, name);
  return value ? value->Number() : 0;
}

// The operand as a number literal (one that NumberToText gives back byte for
// byte), or else as the name of a variable.
inline std::int32_t NumberOperand(Slice& slice, Operand operand) {
  if (operand.state_.form == OperandForm::Literal) return operand.state_.number;
  return VariableNumber(slice, operand);
}

// The operand as a quoted literal, or else as the name of a variable: the
// text between the quotes, or the variable's text (empty when there is
// none). Only good until that variable is next written.
inline std::string_view TextOperand(Slice& slice, Operand operand) {
  if (operand.state_.form == OperandForm::Literal) {
    const std::string_view quoted = operand.state_.Text();
    return quoted.size() <= 2 ? std::string_view() : quoted.substr(1, quoted.size() - 2);
  }
  const VariableValue* value = FindVariable(slice, operand);
  return value ? std::string_view(value->Text()) : std::string_view();
}

// The variable's text, for as long as the variable is not written; empty
// when there is no such variable.
inline std::string_view VariableView(Slice& slice, Operand name) {
  const VariableValue* value = FindVariable(slice, name);
  return value ? std::string_view(value->Text()) : std::string_view();
}

// The first Keplet table entry (the Desktop included) named by the
// variable's text, trimmed and lower-cased; -1 for none.
inline std::int32_t KepletNamedBy(Slice& slice, Operand name) {
  return LookUpKepletNamedBy(slice.system, slice.program, name.state_);
}

// The first entry of the program's Keplet of the short name (the program
// number, "." and the name, trimmed and lower-cased); -1 for none.
inline std::int32_t OwnKeplet(Slice& slice, Operand shortName) {
  return LookUpOwnKeplet(slice.system, slice.program, shortName.state_);
}

// FindControl of the Keplet and the name operand: 0 for none.
inline std::uint32_t ControlNamed(Slice& slice, std::int32_t keplet, Operand name) {
  return LookUpControl(slice.system, keplet, name.state_);
}

// FindLabel(p, the label operand): the address of the program's label of
// that name, or 0.
inline std::uint32_t LabelAddress(Slice& slice, Operand label) {
  if (label.state_.form == OperandForm::FoundLabel) return std::uint32_t(label.state_.number);
  return LookUpLabel(slice.system, slice.program, label.state_);
}

// StoreVariable: the variable takes the value; nothing happens when the
// program has not defined it.
inline void StoreVariable(Slice& slice, Operand name, std::string_view value) {
  if (VariableValue* stored = FindVariable(slice, name)) stored->SetText(value);
}
inline void StoreVariable(Slice& slice, Operand name, std::string&& value) {
  if (VariableValue* stored = FindVariable(slice, name)) stored->SetText(std::move(value));
}
// StoreVariable of LET's literal source, held rather than copied.
inline void StoreLiteral(Slice& slice, Operand name, Operand literal) {
  VariableValue* stored = FindVariable(slice, name);
  if (stored == nullptr) return;
  if (slice.system.shortcuts.On(Shortcuts::kSharedLiterals)) [[likely]]
    stored->SetShared(literal.Literal());
  else
    stored->SetText(literal.Text());
}
// StoreVariable of IntegerToText(number).
inline void StoreInteger(Slice& slice, Operand name, std::int32_t number) {
  if (VariableValue* stored = FindVariable(slice, name)) stored->SetInteger(number);
}
// StoreVariable of the first text followed by the second; either may be
// the variable's own text.
inline void StoreJoined(Slice& slice, Operand name, std::string_view first,
                        std::string_view second) {
  if (VariableValue* stored = FindVariable(slice, name)) stored->SetJoined(first, second);
}

// DefineVariable of ScopedName(name) with the type and the empty text.
void DefineProgramVariable(Slice& slice, Operand name, const char* type);

// The handlers, one per instruction.
void ExecuteHold(Slice& slice, Operands operands);
void ExecutePause(Slice& slice, Operands operands);
void ExecuteRun(Slice& slice, Operands operands);
void ExecuteKset(Slice& slice, Operands operands);
void ExecuteKopen(Slice& slice, Operands operands);
void ExecuteText(Slice& slice, Operands operands);
void ExecuteShape(Slice& slice, Operands operands);
void ExecuteRgb(Slice& slice, Operands operands);
void ExecutePace(Slice& slice, Operands operands);
void ExecuteCnew(Slice& slice, Operands operands);
void ExecuteCset(Slice& slice, Operands operands);
void ExecuteInk(Slice& slice, Operands operands);
void ExecuteCsetv(Slice& slice, Operands operands);
void ExecuteDimint(Slice& slice, Operands operands);
void ExecuteDimstr(Slice& slice, Operands operands);
void ExecuteCat(Slice& slice, Operands operands);
void ExecuteKeys(Slice& slice, Operands operands);

}  // namespace keplets

// JUMP, LET and the arithmetic, inline for the slice loop.
#include "script/flow_instructions.h"

namespace keplets {

// The handler of each instruction. A switch with no default, so that an Op
// without its case is a -Wswitch warning; the check below makes it an error.
constexpr Handler HandlerOf(Op op) {
  switch (op) {
    case Op::Jump:
      return ExecuteJump;
    case Op::Hold:
      return ExecuteHold;
    case Op::Pause:
      return ExecutePause;
    case Op::Run:
      return ExecuteRun;
    case Op::Kset:
      return ExecuteKset;
    case Op::Kopen:
      return ExecuteKopen;
    case Op::Text:
      return ExecuteText;
    case Op::Shape:
      return ExecuteShape;
    case Op::Rgb:
      return ExecuteRgb;
    case Op::Pace:
      return ExecutePace;
    case Op::Cnew:
      return ExecuteCnew;
    case Op::Cset:
      return ExecuteCset;
    case Op::Ink:
      return ExecuteInk;
    case Op::Csetv:
      return ExecuteCsetv;
    case Op::Dimint:
      return ExecuteDimint;
    case Op::Dimstr:
      return ExecuteDimstr;
    case Op::Let:
      return ExecuteLet;
    case Op::Add:
      return ExecuteAdd;
    case Op::Sub:
      return ExecuteSub;
    case Op::Mul:
      return ExecuteMul;
    case Op::Div:
      return ExecuteDiv;
    case Op::Cat:
      return ExecuteCat;
    case Op::Keys:
      return ExecuteKeys;
  }
  // Only an Op without its case gets here, and a throw cannot be evaluated
  // at compile time.
  throw "an opcode without a handler";
}

constexpr bool EveryOpcodeHasAHandler() {
  for (const OpcodeInfo& info : kOpcodes) static_cast<void>(HandlerOf(info.op));
  return true;
}
static_assert(EveryOpcodeHasAHandler(), "an opcode of kOpcodes has no case in HandlerOf");

}  // namespace keplets
