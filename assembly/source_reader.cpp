#include "assembly/source_reader.h"

#include <algorithm>

#include "assembly/syntax.h"
#include "base/text.h"

namespace keplets::kps {

namespace {

// A file's text is read as the assembler's source only when it has no NUL
// byte, which no text file holds.
bool IsText(std::string_view text) { return text.find('\0') == std::string_view::npos; }

// The escapes of quoted text, by the letter after the backslash.
constexpr std::string_view kEscapeLetters = "\\\"'nrt0x";

}  // namespace

SourceReader::SourceReader(std::string_view name, std::string_view text) {
  files_.push_back(std::make_unique<FileText>(FileText{std::string(name), {}, text}));
  included_.insert(std::string(name));
  frames_.push_back(Frame{});
}

std::optional<SourceReader::Line> SourceReader::Next() {
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    const int depth = int(frames_.size()) - 1;
    if (frame.macro != nullptr) {
      if (frame.next >= frame.macro->body.size()) {
        frames_.pop_back();
        continue;
      }
      if (++expandedLines_ > kMaxExpandedLines) {
        // Name the outermost expansion, the one the source itself used.
        const auto outer = std::find_if(frames_.begin(), frames_.end(),
                                        [](const Frame& f) { return f.macro != nullptr; });
        const Frame& user = *(outer - 1);
        stopped_ = Stopped{"the macro " + outer->macro->name + " expands to more than " +
                               std::to_string(kMaxExpandedLines) +
                               " lines; do its macros use each other without end?",
                           user.file, user.line};
        while (frames_.back().macro != nullptr) frames_.pop_back();
        continue;
      }
      const Macro::Line& body = frame.macro->body[frame.next++];
      frame.current = Substitute(*frame.macro, frame.arguments, body.text, frame.number, &notices_);
      return Line{frame.current, depth, true};
    }
    const std::string_view text = files_[std::size_t(frame.file)]->text;
    if (frame.position >= text.size()) {
      frames_.pop_back();
      continue;
    }
    std::size_t end = text.find('\n', frame.position);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(frame.position, end - frame.position);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    frame.position = end + 1;
    ++frame.line;
    return Line{line, depth, false};
  }
  return std::nullopt;
}

int SourceReader::File() const {
  const Frame& frame = frames_.back();
  if (frame.macro == nullptr) return frame.file;
  return frame.macro->body[frame.next - 1].file;
}

std::string_view SourceReader::FileName(int file) const { return files_[std::size_t(file)]->name; }

int SourceReader::LineNumber() const {
  const Frame& frame = frames_.back();
  if (frame.macro == nullptr) return frame.line;
  return frame.macro->body[frame.next - 1].line;
}

bool SourceReader::InExpansion() const { return frames_.back().macro != nullptr; }

std::vector<DiagnosticNote> SourceReader::Notes() const {
  std::vector<DiagnosticNote> notes;
  for (std::size_t i = frames_.size(); i-- > 1;) {
    const Frame& outer = frames_[i - 1];
    const int file = outer.macro == nullptr ? outer.file : outer.macro->body[outer.next - 1].file;
    const int line = outer.macro == nullptr ? outer.line : outer.macro->body[outer.next - 1].line;
    std::string text = frames_[i].macro == nullptr
                           ? std::string("included from")
                           : "in the macro " + frames_[i].macro->name + " used at";
    notes.push_back(DiagnosticNote{std::move(text), std::string(FileName(file)), line});
  }
  return notes;
}

std::optional<std::string> SourceReader::Include(std::string_view requested,
                                                 const IncludeResolver& resolver) {
  if (!resolver) return "this assembly reads no other files, so .include cannot be used here";
  std::string failure;
  auto found = resolver(FileName(File()), requested, failure);
  if (!found) return "cannot include " + QuoteText(requested, '"') + ": " + failure;
  for (const Frame& frame : frames_) {
    if (frame.macro != nullptr || FileName(frame.file) != found->name) continue;
    std::string chain;
    for (const Frame& open : frames_)
      if (open.macro == nullptr) chain += std::string(FileName(open.file)) + " includes ";
    return "the includes make a cycle: " + chain + found->name;
  }
  if (!included_.insert(found->name).second) return std::nullopt;  // included before: skipped
  if (!IsText(found->text)) return found->name + " is not a text file (it holds a NUL byte)";
  auto file =
      std::make_unique<FileText>(FileText{std::move(found->name), std::move(found->text), {}});
  file->text = file->owned;
  files_.push_back(std::move(file));
  Frame frame;
  frame.file = int(files_.size()) - 1;
  frames_.push_back(std::move(frame));
  return std::nullopt;
}

std::optional<std::string> SourceReader::Expand(const Macro& macro,
                                                std::vector<std::string> arguments) {
  std::string chain;
  for (const Frame& frame : frames_)
    if (frame.macro != nullptr) chain += frame.macro->name + " uses ";
  for (const Frame& frame : frames_) {
    if (frame.macro == &macro)
      return "the macro " + macro.name + " uses itself (" + chain + macro.name +
             "), which never ends";
  }
  if (int(frames_.size()) > kMaxDepth)
    return "macros nested more than " + std::to_string(kMaxDepth) + " deep at " + macro.name;
  Frame frame;
  frame.macro = &macro;
  frame.number = expansions_++;
  frame.arguments = std::move(arguments);
  frames_.push_back(std::move(frame));
  return std::nullopt;
}

std::vector<SubstitutionNotice> SourceReader::TakeNotices() {
  std::vector<SubstitutionNotice> notices;
  notices.swap(notices_);
  return notices;
}

std::optional<SourceReader::Stopped> SourceReader::TakeStopped() {
  auto stopped = std::move(stopped_);
  stopped_.reset();
  return stopped;
}

std::string SourceReader::Substitute(const Macro& macro, const std::vector<std::string>& arguments,
                                     std::string_view text, int expansion,
                                     std::vector<SubstitutionNotice>* notices) {
  std::string out;
  out.reserve(text.size());
  char quote = 0;  // the quote mark of the quoted text we are in
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      if (quote == 0 && (c == '"' || c == '\'')) {
        quote = c;
      } else if (c == quote) {
        quote = 0;
      } else if (quote == 0 && c == ';') {
        out += text.substr(i);  // a comment stays as written
        break;
      }
      out += c;
      continue;
    }
    const std::string_view rest = text.substr(i + 1);
    // The longest parameter name that follows the backslash.
    std::size_t best = macro.parameters.size();
    for (std::size_t p = 0; p < macro.parameters.size(); ++p) {
      const std::string& name = macro.parameters[p];
      if (rest.size() >= name.size() && EqualsIgnoringCase(rest.substr(0, name.size()), name) &&
          (best == macro.parameters.size() || name.size() > macro.parameters[best].size()))
        best = p;
    }
    if (best < macro.parameters.size()) {
      std::string_view argument = arguments[best];
      if (quote != 0) {
        // Inside quotes a quoted argument stands without its own quote marks.
        if (argument.size() >= 2 && (argument.front() == '"' || argument.front() == '\'') &&
            argument.back() == argument.front())
          argument = argument.substr(1, argument.size() - 2);
        // A one-letter name is what the escape of that letter would be.
        if (notices != nullptr && macro.parameters[best].size() == 1 &&
            kEscapeLetters.find(rest[0]) != std::string_view::npos)
          notices->push_back(SubstitutionNotice{
              int(out.size() + 1),
              "\\" + macro.parameters[best] + " in quoted text is the parameter " +
                  macro.parameters[best] + " of the macro " + macro.name + ", not the escape \\" +
                  std::string(1, rest[0]) + "; rename the parameter to keep the escape"});
      }
      out += argument;
      i += macro.parameters[best].size();
    } else if (!rest.empty() && rest[0] == '@') {
      out += std::to_string(expansion);
      ++i;
    } else if (rest.size() >= 2 && rest[0] == '(' && rest[1] == ')') {
      i += 2;  // \() ends a parameter's name and stands for nothing
    } else {
      out += c;  // an escape of quoted text, read later
      if (!rest.empty()) {
        out += rest[0];
        ++i;
      }
    }
  }
  return out;
}

}  // namespace keplets::kps
