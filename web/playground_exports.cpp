#include "web/playground_exports.h"

#include <limits>
#include <optional>
#include <utility>

#include "assembly/assemble_file.h"
#include "assembly/assembler.h"
#include "base/json.h"
#include "base/text.h"
#include "kernel/system.h"
#include "script/interpreter.h"

namespace keplets {

namespace {

// Where the editor marks a diagnostic: its own place in the source, or the
// innermost line of the source that led into the include or the macro where
// it was found; line 0 when nothing of the source did.
std::pair<int, int> PlaceInSource(const kps::Diagnostic& diagnostic, const std::string& fileName) {
  if (diagnostic.file.empty()) return {diagnostic.line, diagnostic.column};
  for (const kps::DiagnosticNote& note : diagnostic.notes)
    if (note.file == fileName) return {note.line, 1};
  return {0, 0};
}

}  // namespace

std::string AssembleForPage(std::string_view source, const std::string& fileName,
                            std::string& bytes) {
  kps::AssembleOptions options;
  options.fileName = fileName;
  // As kpsasm in the run folder finds them: beside the source, then in the
  // include library.
  options.includes = kps::FileIncludes({kIncludeFolder});
  std::vector<std::string> codeLines;
  int sourceLine = 0;
  options.listing = [&](const kps::ListingLine& line) {
    // What an include or a macro made belongs to the line of the source that
    // brought it in.
    if (line.depth == 0) sourceLine = line.line;
    if (!line.code.empty())
      codeLines.push_back(JsonArray({std::to_string(line.address), std::to_string(sourceLine)}));
  };
  std::vector<std::string> problems;
  bool failed = false;
  const std::optional<std::string> program =
      kps::AssembleSource(source, options, [&](const kps::Diagnostic& diagnostic) {
        const bool error = diagnostic.severity == kps::Diagnostic::Severity::Error;
        failed = failed || error;
        const auto [line, column] = PlaceInSource(diagnostic, fileName);
        problems.push_back(JsonObject()
                               .Text("severity", error ? "error" : "warning")
                               .Int("line", line)
                               .Int("column", column)
                               .Text("rule", diagnostic.rule)
                               .Text("message", diagnostic.message)
                               .Text("text", kps::FormatDiagnostic(fileName, diagnostic))
                               .Done());
      });
  bytes = program.value_or(std::string());
  return JsonObject()
      .Field("ok", program && !failed ? "true" : "false")
      .Field("problems", JsonArray(problems))
      .Field("codeLines", JsonArray(codeLines))
      .Done();
}

std::string LastLines::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + '\n';
  return text;
}

void LastLines::Restart(std::int32_t program) {
  lines_.clear();
  current_.clear();
  programField_ = "\t" + std::to_string(program) + "\t";
}

LastLines::int_type LastLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char character = traits_type::to_char_type(c);
  if (character != '\n') {
    current_ += character;
    return c;
  }
  const std::size_t field = current_.find('\t');
  if (field != std::string::npos &&
      current_.compare(field, programField_.size(), programField_) == 0) {
    lines_.push_back(std::move(current_));
    if (lines_.size() > limit_) lines_.pop_front();
  }
  current_.clear();
  return c;
}

std::streamsize LastLines::xsputn(const char* text, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i) overflow(traits_type::to_int_type(text[i]));
  return count;
}

namespace {

const char* StateOf(const Program& program) {
  if (program.pc == 0) return "idle";
  return program.wait != 0 ? "waiting" : "running";
}

// The title of the program's first Keplet: its Keplets' names are scoped by
// the program's number.
std::string TitleOf(const System& system, const Program& program) {
  const std::string prefix = std::to_string(program.number) + ".";
  for (const Keplet& keplet : system.keplets.Entries())
    if (keplet.name.starts_with(prefix)) return keplet.title;
  return {};
}

std::string VariableJson(const Variable& variable, std::string_view name) {
  return JsonObject()
      .Text("name", std::string(name))
      .Text("type", variable.type)
      .Text("value", variable.value.Text())
      .Done();
}

}  // namespace

std::string Inspector::Programs(const System& system) {
  std::vector<std::string> programs;
  const std::vector<Program>& entries = system.programs.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Program& program = entries[i];
    programs.push_back(JsonObject()
                           .Int("index", i)
                           .Int("number", program.number)
                           .Text("file", program.fileName)
                           .Text("title", TitleOf(system, program))
                           .Text("state", StateOf(program))
                           .Int("pc", program.pc)
                           .Done());
  }
  return JsonArray(programs);
}

std::string Inspector::Variables(const System& system, std::int32_t program,
                                 const std::vector<std::string>& watched) {
  if (program < 0 || program > system.programs.HighestIndex()) return "null";
  const std::string prefix = ScopedName(system, program, "");
  std::vector<std::string> variables;
  for (const Variable& variable : system.variables.Entries()) {
    if (variable.name.starts_with(prefix))
      variables.push_back(
          VariableJson(variable, std::string_view(variable.name).substr(prefix.size())));
  }
  std::vector<std::string> watches;
  for (const std::string& name : watched) {
    const std::int32_t index =
        system.variables.FindIndex(LowerCase(ScopedName(system, program, name)));
    watches.push_back(index < 0 ? JsonObject().Text("name", name).Field("value", "null").Done()
                                : VariableJson(system.variables.At(index), name));
  }
  return JsonObject()
      .Field("variables", JsonArray(variables))
      .Field("watched", JsonArray(watches))
      .Done();
}

void Inspector::StartTrace(System& system, std::int32_t program, std::vector<std::string> watched) {
  StopTrace(system);
  lines_.Restart(program);
  TraceSettings settings;
  settings.program = program;
  settings.watched = std::move(watched);
  settings.lineLimit = std::numeric_limits<std::int64_t>::max();
  trace_ = std::make_unique<RunTrace>(std::move(settings), out_);
  system.observer = trace_.get();
}

void Inspector::StopTrace(System& system) {
  if (system.observer == trace_.get()) system.observer = nullptr;
  trace_.reset();
}

}  // namespace keplets
