// The lines the assembler reads: those of the source, of the files .include
// brings in and of macro expansions, one at a time, with how each was reached.
// Only the stack of open files and expansions is kept, never the lines made.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembler.h"

namespace keplets::kps {

struct Macro {
  std::string name;  // as defined
  std::vector<std::string> parameters;
  struct Line {
    int file = 0;
    int line = 0;
    std::string text;
  };
  std::vector<Line> body;
  int file = 0;
  int line = 0;  // of its .macro
};

// A parameter's replacement that stands where the quoted text had an escape.
struct SubstitutionNotice {
  int column = 0;
  std::string message;
};

class SourceReader {
 public:
  // Expansions nest at most this deep, and make at most this many lines in
  // all: a macro that expands without end stops at these.
  static constexpr int kMaxDepth = 64;
  static constexpr std::size_t kMaxExpandedLines = 1'000'000;

  SourceReader(std::string_view name, std::string_view text);

  struct Line {
    std::string_view text;
    int depth = 0;
    bool expanded = false;
  };
  // The next line; nothing at the end of the source. The text lasts until the next call.
  std::optional<Line> Next();

  // Where the current line stands, and how it was reached.
  int File() const;
  std::string_view FileName(int file) const;
  int LineNumber() const;
  std::vector<DiagnosticNote> Notes() const;
  // Whether the current line comes from a macro's expansion.
  bool InExpansion() const;

  // Brings in the file named in the current line: its lines come next. An
  // error message when it cannot; nothing also when the file was included
  // before and is skipped.
  std::optional<std::string> Include(std::string_view requested, const IncludeResolver& resolver);

  // Expands the macro with the arguments as written: its body comes next.
  // An error message when it cannot (a recursion, too deep).
  std::optional<std::string> Expand(const Macro& macro, std::vector<std::string> arguments);
  // Where the current line's parameters stand in place of escapes.
  std::vector<SubstitutionNotice> TakeNotices();
  // An expansion that made too many lines, stopped: the message naming it
  // and the line that used it.
  struct Stopped {
    std::string message;
    int file = 0;
    int line = 0;
  };
  std::optional<Stopped> TakeStopped();

  // The text of the current line of a macro's body as this expansion makes it.
  static std::string Substitute(const Macro& macro, const std::vector<std::string>& arguments,
                                std::string_view text, int expansion,
                                std::vector<SubstitutionNotice>* notices);

 private:
  struct FileText {
    std::string name;
    std::string owned;
    std::string_view text;
  };
  struct Frame {
    const Macro* macro = nullptr;  // null for a file
    int file = 0;
    std::size_t position = 0;  // a file's next byte
    int line = 0;              // a file's current line
    std::vector<std::string> arguments;
    std::size_t next = 0;  // an expansion's next line of the body
    int number = 0;        // \@
    std::string current;
  };

  std::vector<std::unique_ptr<FileText>> files_;
  std::set<std::string> included_;
  std::vector<Frame> frames_;
  int expansions_ = 0;
  std::size_t expandedLines_ = 0;
  std::optional<Stopped> stopped_;
  std::vector<SubstitutionNotice> notices_;
};

}  // namespace keplets::kps
