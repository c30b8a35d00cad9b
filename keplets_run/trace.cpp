#include "keplets_run/trace.h"

#include <cstdio>

#include "assembly/disassembler.h"
#include "assembly/syntax.h"
#include "base/text.h"
#include "keplet/keplets.h"
#include "kernel/system.h"
#include "kernel/variables.h"
#include "script/programs.h"

namespace keplets {

namespace {

// The store entry of a program's variable, or null when it is not defined.
const Variable* ProgramVariable(const System& system, std::int32_t program, std::string_view name) {
  // The name is first scoped to the program and then lower-cased, so letter case in an operand or
  // a --watch name does not matter. The result points into the store and is meant for immediate
  // use.
  const std::int32_t index =
      system.variables.FindIndex(LowerCase(ScopedName(system, program, name)));
  return index < 0 ? nullptr : &system.variables.At(index);
}

// A text as a line shows it: quoted, and when longer than kWholeText bytes
// only its first kShownPrefix bytes, then "... (N bytes)" with its length.
std::string Quoted(std::string_view text) {
  if (text.size() <= kWholeText) return kps::QuoteText(text, '"');
  return kps::QuoteText(text.substr(0, kShownPrefix), '"') + "... (" + std::to_string(text.size()) +
         " bytes)";
}

// An undefined variable reads as empty text here; StoredEffect is the one that tells the two
// apart.
std::string ProgramVariableText(const System& system, std::int32_t program, std::string_view name) {
  const Variable* variable = ProgramVariable(system, program, name);
  return variable ? variable->value.Text() : std::string();
}

// A variable that can't be found after the instruction that should have stored it is shown as
// "lost", not as an empty value.
std::string StoredEffect(const System& system, std::int32_t program, std::string_view name) {
  const Variable* variable = ProgramVariable(system, program, name);
  if (variable == nullptr) return kps::ShowWord(name) + " lost";
  return kps::ShowWord(name) + "=" + Quoted(variable->value.Text());
}

// The Keplet index that a Keplet short name reaches, as the instructions
// find it: 0, the Desktop, when none has the name.
std::int32_t KepletOf(const System& system, std::int32_t program, std::string_view shortName) {
  std::string name(TrimBlanks(ScopedName(system, program, shortName)));
  LowerCaseInPlace(name);
  // A search without a match gives a negative index, which becomes 0.
  return std::max(system.keplets.FirstNamed(name), 0);
}

// Eight digits with leading zeros, so 255 gives 0x000000FF.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// What the instruction just run wrote, read back from the tables.
std::string Effect(const System& system, std::int32_t program,
                   const kps::CodeInstruction& instruction) {
  const auto& ops = instruction.operands;
  const Program& entry = system.programs.entries[std::size_t(program)];
  // The cases name instructions whose result is not simply a stored operand, or whose operand
  // needs its own wording. Operand positions differ: Text draws the variable named by its fourth
  // operand, Shape by its second.
  switch (instruction.info->op) {
    case Op::Dimint:
    case Op::Dimstr:
      return StoredEffect(system, program, ops[0]);
    case Op::Text:
      return "draw " + Quoted(ProgramVariableText(system, program, ops[3]));
    case Op::Shape:
      return "draw " + Quoted(ProgramVariableText(system, program, ops[1]));
    case Op::Kset:
    case Op::Cnew:
    case Op::Cset:
    case Op::Csetv:
      return "keplet " + std::to_string(KepletOf(system, program, ops[0]));
    case Op::Rgb:
    case Op::Ink:
      return "ink=" + Hex(entry.colour);
    // The pc has already moved when this is read, so it shows where the jump led.
    case Op::Jump:
      return "pc=" + std::to_string(entry.pc);
    case Op::Pause:
      return "wait=" + std::to_string(entry.wait);
    case Op::Run:
      return "programs=" + std::to_string(system.programs.entries.size());
    default:
      break;
  }
  // For the remaining instructions StoredOperand tells which operand, if any, was written. Without
  // one the effect is empty and Line leaves out the fifth field.
  if (const auto stored = kps::StoredOperand(instruction.info->op))
    return StoredEffect(system, program, ops[*stored]);
  return {};
}

// Without a default case a compiler can warn about a cause that is not listed; such a cause is
// written as "start".
std::string_view CauseName(HandlerCause cause) {
  switch (cause) {
    case HandlerCause::Click:
      return "click";
    case HandlerCause::Check:
      return "check";
    case HandlerCause::Uncheck:
      return "uncheck";
    case HandlerCause::Timer:
      return "timer";
  }
  return "start";
}

}  // namespace

// The stream is held by reference and must outlive the trace.
RunTrace::RunTrace(TraceSettings settings, std::ostream& out)
    : settings_(std::move(settings)), out_(out) {}

bool RunTrace::Traces(std::int32_t program) const {
  return settings_.traceAll || settings_.program == program;
}

void RunTrace::Line(std::int32_t program, std::string_view third, std::string_view fourth,
                    std::string_view fifth) {
  if (LimitReached()) return;
  std::string line = std::to_string(pass_) + '\t' + std::to_string(program) + '\t';
  line.append(third).append(1, '\t').append(fourth);
  if (!fifth.empty()) line.append(1, '\t').append(fifth);
  line += '\n';
  // Only whole lines: the first that would pass the limit ends the output.
  if (std::int64_t(line.size()) > settings_.byteLimit - bytes_) {
    bytesFull_ = true;
    return;
  }
  out_ << line;
  ++written_;
  bytes_ += std::int64_t(line.size());
}

void RunTrace::InstructionDone(const System& system, std::int32_t program, std::int32_t address) {
  if (settings_.program == program) tracedProgramRan_ = true;
  if (Traces(program)) {
    const std::string& code = system.programs.entries[std::size_t(program)].code;
    const auto instruction = kps::InstructionAt(code, std::size_t(std::max(address, 0)));
    if (instruction)
      Line(program, std::to_string(address), instruction->text,
           Effect(system, program, *instruction));
    else
      Line(program, std::to_string(address), "(no instruction)", "pc=0");
  }
  if (!settings_.watched.empty()) CheckWatched(system, program);
}

// The pc is read at the time of the call, so it must already be set to the handler.
void RunTrace::HandlerStarted(const System& system, std::int32_t program, std::string_view label,
                              HandlerCause cause) {
  if (!Traces(program)) return;
  Line(program, "start", kps::ShowWord(label),
       std::string(CauseName(cause)) +
           " pc=" + std::to_string(system.programs.entries[std::size_t(program)].pc));
}

void RunTrace::ReportUnused(const System& system, std::ostream& out) const {
  if (settings_.program && !tracedProgramRan_)
    out << "keplets-run: --trace=" << *settings_.program << ": no program of index "
        << *settings_.program << " ran an instruction in this run ("
        << system.programs.entries.size() << " programs were loaded, from index 0)\n";
  for (const std::string& name : settings_.watched) {
    bool defined = false;
    for (std::size_t program = 0; program < system.programs.entries.size() && !defined; ++program)
      defined = ProgramVariable(system, std::int32_t(program), name) != nullptr;
    if (!defined)
      out << "keplets-run: --watch " << kps::ShowWord(name)
          << ": no program defined a variable of that name in this run\n";
  }
}

// Only a program's own instructions change its variables, so looking after
// each of them sees every change.
void RunTrace::CheckWatched(const System& system, std::int32_t program) {
  static const std::string kUndefined;
  for (const std::string& name : settings_.watched) {
    const Variable* variable = ProgramVariable(system, program, name);
    const std::string& now = variable ? variable->value.Text() : kUndefined;
    auto [seen, added] = seen_.try_emplace({program, name}, std::string());
    if (now == seen->second) continue;
    Line(program, "watch", kps::ShowWord(name), Quoted(seen->second) + " -> " + Quoted(now));
    seen->second = now;
  }
}

}  // namespace keplets
