// Decoding instructions once, and finding their variables once.
#include "script/decoded_code.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/int32.h"
#include "base/numbers.h"
#include "base/text.h"
#include "keplet/controls.h"
#include "keplet/keplets.h"
#include "kernel/system.h"
#include "script/labels.h"
#include "script/opcodes.h"
#include "script/programs.h"

namespace keplets {
namespace {

// Every byte, lower-cased, for mode characters to point at.
constexpr auto kLowerCaseBytes = [] {
  std::array<char, 256> bytes{};
  for (int b = 0; b < 256; ++b) bytes[std::size_t(b)] = static_cast<char>(b);
  return bytes;
}();

// Reads operands at a position of the code text the way the instructions do:
// positions from 1, nothing outside the text.
class OperandReader {
 public:
  OperandReader(std::string_view code, std::int64_t pc) : code_(code), pc_(pc) {}

  std::int64_t Position() const { return pc_; }

  std::string_view ReadOperand() {
    const std::int64_t length = ByteAt(pc_).value_or(0);
    pc_ += 1;
    std::string_view operand;
    const std::int64_t size = std::int64_t(code_.size());
    if (pc_ >= 1 && pc_ <= size) operand = code_.substr(std::size_t(pc_ - 1), std::size_t(length));
    pc_ += length;
    return operand;
  }

  std::string_view ReadModeChar() {
    const std::optional<std::uint8_t> byte = ByteAt(pc_);
    pc_ += 1;
    if (!byte) return {};
    return std::string_view(&kLowerCaseBytes[LowerCaseByte(static_cast<char>(*byte)) & 0xFF], 1);
  }

  std::uint8_t ReadKindByte() {
    const std::uint8_t byte = ByteAt(pc_).value_or(0);
    pc_ += 1;
    return byte;
  }

 private:
  std::optional<std::uint8_t> ByteAt(std::int64_t position) const {
    if (position < 1 || position > std::int64_t(code_.size())) return std::nullopt;
    return static_cast<std::uint8_t>(code_[std::size_t(position - 1)]);
  }

  std::string_view code_;
  std::int64_t pc_;
};

// The instructions that change the program's counters or the slice budget,
// or may grow the program table (RUN).
constexpr bool Steers(Op op) {
  return op == Op::Jump || op == Op::Hold || op == Op::Pause || op == Op::Pace || op == Op::Run;
}

bool IsNumberLiteral(std::string_view text) { return NumberToText(TextToNumber(text)) == text; }

bool IsQuoted(std::string_view text) {
  return !text.empty() && text.front() == '"' && text.back() == '"';
}

bool IsSystemName(std::string_view text) {
  return text.size() > 7 && EqualsIgnoringCase(std::string_view(text).substr(0, 7), "system.");
}

// Reads one operand of the kind and settles how the instruction uses it.
template <typename HoldLiteral>
OperandState DecodeOperand(OperandReader& reader, OperandKind kind, bool letSource,
                           HoldLiteral holdLiteral) {
  OperandState state;
  std::string_view text;
  switch (kind) {
    case OperandKind::Mode:
      text = reader.ReadModeChar();
      break;
    case OperandKind::Kind:
      state.kindByte = reader.ReadKindByte();
      break;
    default:
      text = reader.ReadOperand();
      break;
  }
  state.textData = text.data();
  state.textSize = std::uint32_t(text.size());
  switch (kind) {
    case OperandKind::Label:
      state.form = OperandForm::Label;
      break;
    case OperandKind::Var:
      state.form = OperandForm::Variable;
      break;
    case OperandKind::Num:
      state.form = IsNumberLiteral(text) ? OperandForm::Literal : OperandForm::Variable;
      if (state.form == OperandForm::Literal) state.number = RoundToInteger(TextToNumber(text));
      break;
    case OperandKind::Txt:
      state.form = IsQuoted(text) ? OperandForm::Literal : OperandForm::Variable;
      break;
    case OperandKind::Lit:
      if (letSource && IsSystemName(text)) {
        state.form = OperandForm::SystemName;
      } else if (letSource) {
        state.form = OperandForm::Literal;
        state.literal = holdLiteral(text);
      }
      break;
    default:
      break;
  }
  return state;
}

// An instruction of a few bytes decodes to a few hundred, so a long code run
// from end to end would be held many times over. Past this much the decoded
// code is dropped and decoded again as it runs: a small program never gets
// there, a huge one stays within a multiple of its size.
std::size_t DecodedLimit(std::size_t codeSize) { return (std::size_t{4} << 20) + 8 * codeSize; }

// The code's copy and the position index, as charged when the decoding starts.
std::uint64_t FixedBytes(const std::string& code, const std::vector<std::uint32_t>& slotOfPc) {
  return TextBytes(code) + slotOfPc.size() * sizeof(std::uint32_t);
}

}  // namespace

DecodedCode::DecodedCode(const Program& program, MemoryBudget* budget)
    : version_(program.version),
      codeSize_(program.code.size()),
      slotOfPc_(program.code.size() + 1, 0),
      budget_(budget),
      code_(program.code) {
  // Thrown from here, the containers go and nothing stays charged.
  if (budget_) budget_->Charge(FixedBytes(code_, slotOfPc_));
}

DecodedCode::~DecodedCode() {
  ReleaseLiterals();
  if (budget_) budget_->Refund(ChargedBytes());
}

SharedText* DecodedCode::HoldLiteral(std::string_view text) {
  const auto found = literals_.find(text);
  if (found != literals_.end()) {
    found->second->Hold();
    return found->second;
  }
  SharedText* literal = SharedText::Make(text, budget_);
  try {
    literals_.emplace(text, literal);
  } catch (...) {
    literal->Release();
    throw;
  }
  return literal;
}

void DecodedCode::ReleaseLiterals() {
  literals_.clear();
  for (const DecodedInstruction& instruction : instructions_) {
    if (instruction.handler == nullptr || instruction.op != Op::Let) continue;
    OperandState& source = states_[instruction.firstOperand + 1];
    if (source.form == OperandForm::Literal) source.literal->Release();
  }
}

std::uint64_t DecodedCode::ChargedBytes() const {
  return FixedBytes(code_, slotOfPc_) + decodedBytes_;
}

void DecodedCode::Forget() {
  ReleaseLiterals();
  std::fill(slotOfPc_.begin(), slotOfPc_.end(), 0u);
  instructions_.clear();
  decodedCount_ = 0;
  lastSlot_ = 0;
  expectedSlot_ = 0;
  states_.clear();
  if (budget_) budget_->Refund(decodedBytes_);
  decodedBytes_ = 0;
}

std::uint32_t DecodedCode::Decode(std::int32_t pc, const HandlerTable& handlers) {
  if (decodedBytes_ > DecodedLimit(codeSize_)) Forget();
  const std::string_view code(code_);
  const std::uint16_t value =
      std::uint16_t(std::uint8_t(LowerCaseByte(code[std::size_t(pc - 1)])) |
                    (std::uint8_t(LowerCaseByte(code[std::size_t(pc)])) << 8));
  const OpcodeInfo* info = FindOpcode(value);
  // Charged before the instruction is kept, so that a ceiling met here
  // leaves nothing half decoded.
  const std::size_t bytes =
      sizeof(DecodedInstruction) + (info ? info->operandCount * sizeof(OperandState) : 0);
  if (budget_) budget_->Charge(bytes);
  DecodedInstruction instruction;
  instruction.pc = pc;
  instruction.firstOperand = std::uint32_t(states_.size());
  if (info) {
    OperandReader reader(code, std::int64_t(pc) + 2);
    // Room first, so that a literal once made is kept; doubling, as the
    // vector itself would grow.
    if (states_.capacity() < states_.size() + info->operandCount)
      states_.reserve(std::max(2 * states_.capacity(), states_.size() + info->operandCount));
    for (std::size_t i = 0; i < info->operandCount; ++i)
      states_.push_back(DecodeOperand(reader, info->operands[i], info->op == Op::Let && i == 1,
                                      [this](std::string_view text) { return HoldLiteral(text); }));
    instruction.handler = handlers[std::size_t(info->op)];
    instruction.op = info->op;
    instruction.steers = Steers(info->op);
    // The program counter moves on by what the operands said, even past the
    // end of the code; it wraps like the 32-bit register it is, and a
    // position outside the code text reads as nothing.
    instruction.nextPc = LowBits32(reader.Position());
  }
  instructions_.push_back(instruction);
  decodedBytes_ += bytes;
  const auto slot = std::uint32_t(instructions_.size());
  decodedCount_ = slot;
  slotOfPc_[std::size_t(pc)] = slot;
  return slot;
}

std::size_t DecodedCode::HeapBytes() const {
  std::size_t bytes = std::size_t(TextBytes(code_)) + slotOfPc_.capacity() * sizeof(std::uint32_t) +
                      instructions_.capacity() * sizeof(DecodedInstruction) +
                      states_.capacity() * sizeof(OperandState);
  return bytes;
}

DecodedCode& DecodedPrograms::Renew(const Program& program, std::int32_t index) {
  if (std::size_t(index) >= byIndex_.size()) byIndex_.resize(std::size_t(index) + 1);
  std::unique_ptr<DecodedCode>& code = byIndex_[std::size_t(index)];
  if (!code || !code->IsOf(program)) {
    code.reset();  // what it held goes back to the budget before the new one is charged
    code = std::make_unique<DecodedCode>(program, budget_);
  }
  return *code;
}

std::uint64_t DecodedPrograms::ChargedBytes() const {
  std::uint64_t bytes = 0;
  for (const std::unique_ptr<DecodedCode>& code : byIndex_)
    if (code) bytes += code->ChargedBytes();
  return bytes;
}

void DecodedPrograms::Forget(std::int32_t index) {
  if (index >= 0 && std::size_t(index) < byIndex_.size()) byIndex_[std::size_t(index)].reset();
}

std::uint32_t LookUpLabel(const System& system, std::int32_t program, OperandState& state) {
  if (!system.shortcuts.On(Shortcuts::kDecodedOperands))
    return FindLabel(system, program, state.Text());
  const auto labels = std::int32_t(system.labels.Entries().size());
  if (state.missedAt == labels) return 0;
  const std::uint32_t address = FindLabel(system, program, state.Text());
  // An address of 0 is the same as no label: looked up again after a change.
  if (address == 0) {
    state.missedAt = labels;
    return 0;
  }
  state.form = OperandForm::FoundLabel;
  state.number = static_cast<std::int32_t>(address);
  return address;
}

VariableValue* LookUpVariable(System& system, std::int32_t program, OperandState& state) {
  if (state.form != OperandForm::Variable && state.form != OperandForm::SystemName) return nullptr;
  VariableStore& store = system.variables;
  const bool keep = system.shortcuts.On(Shortcuts::kDecodedOperands);
  // Nothing can have made the name since the last miss while the store has
  // not grown.
  if (keep && state.missedAt == store.HighestIndex() + 1) return nullptr;
  const std::string key =
      LowerCase(state.form == OperandForm::SystemName ? std::string(state.Text())
                                                      : ScopedName(system, program, state.Text()));
  const std::int32_t found = store.FindIndex(key);
  if (found < 0) {
    if (keep) state.missedAt = store.HighestIndex() + 1;
    return nullptr;
  }
  VariableValue* value = &store.At(found).value;
  if (keep) state.value = value;
  return value;
}

}  // namespace keplets

namespace keplets {
namespace {

std::int32_t FirstNamed(System& system, std::string name) {
  NormaliseKepletName(name);
  return system.keplets.FirstNamed(name);
}

// A Keplet found stays the first of its name for good (entries are never
// renamed or removed); a miss holds while the table has not grown.
bool KeptKepletHolds(const System& system, const OperandState& state) {
  return state.keplet >= 0 || state.missedAt == system.keplets.HighestIndex() + 1;
}

void KeepKeplet(const System& system, OperandState& state, std::int32_t keplet,
                std::uint64_t namedAt) {
  state.keplet = keplet;
  state.kepletNamedAt = namedAt;
  if (keplet < 0) state.missedAt = system.keplets.HighestIndex() + 1;
}

}  // namespace

std::int32_t LookUpKepletNamedBy(System& system, std::int32_t program, OperandState& state) {
  const VariableValue* value = state.value ? state.value : LookUpVariable(system, program, state);
  if (value == nullptr) return FirstNamed(system, std::string());
  // Only a variable the decoded code keeps can keep what its text named.
  const bool keep = state.value != nullptr && system.shortcuts.On(Shortcuts::kKepletNames);
  if (keep && state.kepletNamedAt == value->Changes() && KeptKepletHolds(system, state))
    return state.keplet;
  const std::int32_t keplet = FirstNamed(system, value->Text());
  if (keep) KeepKeplet(system, state, keplet, value->Changes());
  return keplet;
}

std::int32_t LookUpOwnKeplet(System& system, std::int32_t program, OperandState& state) {
  const bool keep = system.shortcuts.On(Shortcuts::kKepletNames);
  if (keep && state.kepletNamedAt != 0 && KeptKepletHolds(system, state)) return state.keplet;
  const std::int32_t keplet = FirstNamed(system, ScopedName(system, program, state.Text()));
  if (keep) KeepKeplet(system, state, keplet, 1);
  return keplet;
}

std::uint32_t LookUpControl(System& system, std::int32_t keplet, OperandState& state) {
  const bool keep = system.shortcuts.On(Shortcuts::kControlNames);
  const auto count = std::int32_t(system.controls.Count());
  const std::uint64_t of = std::uint64_t(std::int64_t(keplet) + 1);
  if (keep && state.kepletNamedAt == of && (state.keplet != 0 || state.missedAt == count))
    return std::uint32_t(state.keplet);
  const std::uint32_t control = FindControl(system, keplet, state.Text());
  if (keep) {
    state.keplet = std::int32_t(control);
    state.kepletNamedAt = of;
    if (control == 0) state.missedAt = count;
  }
  return control;
}

}  // namespace keplets
