// The slice loop, the reading of operands and the variable operations the
// instructions share.
#include "script/interpreter.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/int32.h"
#include "base/numbers.h"
#include "base/text.h"
#include "kernel/system.h"
#include "kernel/variables.h"
#include "script/interpreter_internal.h"
#include "script/opcodes.h"
#include "script/programs.h"

namespace keplets {

// --- The decoded code of a program -------------------------------------------

DecodedCode::DecodedCode() = default;
DecodedCode::~DecodedCode() = default;
DecodedCode::DecodedCode(const DecodedCode&) {}
DecodedCode& DecodedCode::operator=(const DecodedCode& other) {
  if (this != &other) cache_.reset();
  return *this;
}
DecodedCode::DecodedCode(DecodedCode&&) noexcept = default;
DecodedCode& DecodedCode::operator=(DecodedCode&&) noexcept = default;
DecodeCache& DecodedCode::Make() {
  cache_ = std::make_unique<DecodeCache>();
  return *cache_;
}
void DecodedCode::Clear() { cache_.reset(); }

namespace {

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

// Reads operands at a position of the code text the way the instructions do:
// positions from 1, nothing outside the text.
class OperandReader {
 public:
  OperandReader(std::string_view code, std::int64_t pc) : code_(code), pc_(pc) {}

  std::int64_t Position() const { return pc_; }

  std::string ReadOperand() {
    const std::int64_t length = ByteAt(pc_).value_or(0);
    pc_ += 1;
    std::string operand;
    const std::int64_t size = std::int64_t(code_.size());
    if (pc_ >= 1 && pc_ <= size)
      operand = std::string(code_.substr(std::size_t(pc_ - 1), std::size_t(length)));
    pc_ += length;
    return operand;
  }

  std::string ReadModeChar() {
    const std::optional<std::uint8_t> byte = ByteAt(pc_);
    pc_ += 1;
    if (!byte) return {};
    return std::string(1, LowerCaseByte(static_cast<char>(*byte)));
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

std::string ScopedNameOf(std::uint32_t programNumber, std::string_view name) {
  std::string scoped = std::to_string(programNumber);
  scoped += '.';
  scoped += name;
  return scoped;
}

bool IsNumberLiteral(const std::string& text) { return NumberToText(TextToNumber(text)) == text; }

bool IsQuoted(const std::string& text) {
  return !text.empty() && text.front() == '"' && text.back() == '"';
}

bool IsSystemName(const std::string& text) {
  return text.size() > 7 && EqualsIgnoringCase(std::string_view(text).substr(0, 7), "system.");
}

void DecodeOperand(DecodeCache& cache, OperandReader& reader, OperandKind kind, bool letSource) {
  OperandState state;
  OperandText texts;
  switch (kind) {
    case OperandKind::Mode:
      texts.text = reader.ReadModeChar();
      break;
    case OperandKind::Kind:
      state.kindByte = reader.ReadKindByte();
      break;
    default:
      texts.text = reader.ReadOperand();
      break;
  }
  const auto scopedKey = [&] { return LowerCase(ScopedNameOf(cache.programNumber, texts.text)); };
  switch (kind) {
    case OperandKind::Var:
      texts.variableKey = scopedKey();
      break;
    case OperandKind::Num:
      state.literal = IsNumberLiteral(texts.text);
      if (state.literal)
        state.number = RoundToInteger(TextToNumber(texts.text));
      else
        texts.variableKey = scopedKey();
      break;
    case OperandKind::Txt:
      state.literal = IsQuoted(texts.text);
      if (state.literal)
        texts.literalText =
            texts.text.size() <= 2 ? std::string() : texts.text.substr(1, texts.text.size() - 2);
      else
        texts.variableKey = scopedKey();
      break;
    case OperandKind::Lit:
      if (letSource && IsSystemName(texts.text)) {
        state.literal = true;
        texts.variableKey = LowerCase(texts.text);
      }
      break;
    case OperandKind::Keplet:
      texts.scopedName = ScopedNameOf(cache.programNumber, texts.text);
      break;
    default:
      break;
  }
  cache.decodedBytes += sizeof(OperandState) + sizeof(OperandText) + texts.text.size() +
                        texts.variableKey.size() + texts.literalText.size() +
                        texts.scopedName.size();
  cache.operandStates.push_back(state);
  cache.operandTexts.push_back(std::move(texts));
}

// An instruction of a few bytes decodes to a few hundred, so a long code run
// from end to end would be held many times over. Past this much the decoded
// code is dropped and decoded again as it runs: a small program never gets
// there, a huge one stays within a multiple of its size.
std::size_t DecodedLimit(std::size_t codeSize) { return (std::size_t{4} << 20) + 8 * codeSize; }

// Called only between instructions, when no handler holds an operand.
void ForgetDecoded(DecodeCache& cache) {
  std::fill(cache.slotOfPc.begin(), cache.slotOfPc.end(), 0u);
  cache.instructions.clear();
  cache.operandStates.clear();
  cache.operandTexts.clear();
  cache.memos.clear();
  cache.memoOfVariable.clear();
  cache.decodedBytes = 0;
}

// Decodes the instruction at pc (1 to the code size - 1: both opcode bytes
// are there) and returns its slot.
std::uint32_t Decode(DecodeCache& cache, std::string_view code, std::int32_t pc) {
  if (cache.decodedBytes > DecodedLimit(code.size())) ForgetDecoded(cache);
  const std::uint16_t value =
      std::uint16_t(std::uint8_t(LowerCaseByte(code[std::size_t(pc - 1)])) |
                    (std::uint8_t(LowerCaseByte(code[std::size_t(pc)])) << 8));
  DecodedInstruction instruction;
  instruction.firstOperand = std::uint32_t(cache.operandStates.size());
  if (const OpcodeInfo* info = FindOpcode(value)) {
    OperandReader reader(code, std::int64_t(pc) + 2);
    for (std::size_t i = 0; i < info->operandCount; ++i)
      DecodeOperand(cache, reader, info->operands[i], info->op == Op::Let && i == 1);
    instruction.handler = HandlerOf(info->op);
    // The program counter moves on by what the operands said, even past the
    // end of the code; it wraps like the 32-bit register it is, and a
    // position outside the code text reads as nothing.
    instruction.nextPc = LowBits32(reader.Position());
  }
  cache.instructions.push_back(instruction);
  cache.decodedBytes += sizeof(DecodedInstruction);
  const auto slot = std::uint32_t(cache.instructions.size());
  cache.slotOfPc[std::size_t(pc)] = slot;
  return slot;
}

// The program's decoded code, started afresh when the code text or the
// program number is not what it was decoded from.
DecodeCache& DecodeCacheOf(Program& program) {
  DecodeCache* cache = program.decoded.Get();
  if (cache && cache->codeData == program.code.data() && cache->codeSize == program.code.size() &&
      cache->programNumber == program.number)
    return *cache;
  DecodeCache& fresh = program.decoded.Make();
  fresh.codeData = program.code.data();
  fresh.codeSize = program.code.size();
  fresh.programNumber = program.number;
  fresh.slotOfPc.assign(program.code.size() + 1, 0);
  return fresh;
}

}  // namespace

// --- Operations shared by the handlers ---------------------------------------

std::string ScopedName(const System& system, std::int32_t programIndex, std::string_view name) {
  return ScopedNameOf(system.programs.entries[std::size_t(programIndex)].number, name);
}

std::string* LookUpVariable(Slice& slice, Operand name) {
  VariableStore& store = slice.system.variables;
  const std::int32_t found = store.FindIndex(name.texts.variableKey);
  if (found < 0) return nullptr;
  name.state.variable = found;
  DecodeCache& cache = slice.cache;
  const auto [memo, added] =
      cache.memoOfVariable.try_emplace(found, std::uint32_t(cache.memos.size() + 1));
  if (added) cache.memos.emplace_back();
  name.state.memo = memo->second;
  return &store.At(found).value;
}

std::int32_t RefreshMemo(NumberMemo& memo, const std::string& value,
                         const ShortTextSnapshot& snapshot) {
  memo.text = snapshot;
  memo.number = TextToRoundedInteger(value);
  memo.canonical = false;
  return memo.number;
}

void StoreInteger(Slice& slice, Operand name, std::int32_t value) {
  std::string* stored = FindVariableValue(slice, name);
  if (!stored) return;
  char buffer[24];
  const std::size_t length = FormatInteger(value, buffer);
  stored->resize(length);
  CopyShortText(stored->data(), buffer, length);
  NumberMemo& memo = slice.cache.memos[name.state.memo - 1];
  memo.text = ShortTextSnapshot::Of(buffer, length);
  memo.number = value;
  memo.canonical = true;
}

std::string VariableText(Slice& slice, Operand name) {
  const std::string* value = FindVariableValue(slice, name);
  return value ? *value : std::string();
}

std::string TextOperand(Slice& slice, Operand operand) {
  return operand.state.literal ? operand.texts.literalText : VariableText(slice, operand);
}

void StoreVariable(Slice& slice, Operand name, std::string value) {
  if (std::string* stored = FindVariableValue(slice, name)) *stored = std::move(value);
}

// --- The slice loop ----------------------------------------------------------

// A program that moved by copy would leave its decoded code behind while the
// slice that grew the table still uses it.
static_assert(std::is_nothrow_move_constructible_v<Program>,
              "the program table must move its entries when it grows");

void RunTimeSlice(System& system, std::int32_t programIndex) {
  std::vector<Program>& programs = system.programs.entries;
  if (programIndex < 0 || std::size_t(programIndex) >= programs.size()) return;
  // The cache lives on the heap: it stays put while instructions add programs.
  DecodeCache& cache = DecodeCacheOf(programs[std::size_t(programIndex)]);
  const std::int64_t codeSize = std::int64_t(cache.codeSize);
  Slice slice{system, programIndex, cache, 1};
  for (;;) {
    ++system.kernel.cycleCounter;
    // Found again on every pass: an instruction may have grown the table.
    Program& program = programs[std::size_t(programIndex)];
    if (program.wait != 0) {
      program.wait = WrappingSubtract(program.wait, 1);
      return;
    }
    const std::int32_t pc = program.pc;
    if (pc == 0) return;
    if (slice.budget <= 0) return;
    if (pc < 1 || pc >= codeSize) {
      // Fewer than two opcode bytes: value 0, no instruction.
      program.pc = 0;
    } else {
      std::uint32_t slot = cache.slotOfPc[std::size_t(pc)];
      if (slot == 0) slot = Decode(cache, program.code, pc);
      const DecodedInstruction& instruction = cache.instructions[slot - 1];
      if (instruction.handler) {
        program.pc = instruction.nextPc;
        instruction.handler(slice, Operands(cache.operandStates.data() + instruction.firstOperand,
                                            cache.operandTexts.data() + instruction.firstOperand));
      } else {
        program.pc = 0;
      }
    }
    if (system.observer != nullptr) [[unlikely]]
      system.observer->InstructionDone(system, programIndex, pc);
    slice.budget -= 1;
  }
}

}  // namespace keplets
