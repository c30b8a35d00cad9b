/*
 * Walks the command line once, left to right, and turns it into calls of the program's handler or
 * a status to end with. ReadCommandLine tries the help and version answers first, then
 * ReadArgument looks the argument up and may move the shared index past a value. The first answer
 * or mistake ends the walk, when earlier arguments have already reached the handler. The help is
 * laid out from the same table, and no state is kept between calls.
 */
#include "command_line/options.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "kernel/version.h"

namespace keplets::cli {

namespace {

// HelpText only lists these rows; AnswerHelpOrVersion recognises the arguments by its own
// comparisons, so a new row needs a branch there too.
constexpr Option kStandardOptions[] = {
    {"--help", "", "show this help and end"},
    {"--version", "", "show the version and end"},
};

std::string Left(const Option& option) {
  std::string text(option.name);
  if (!option.value.empty()) text += (option.joined ? "" : " ") + std::string(option.value);
  return text;
}

}  // namespace

const Option* FindOption(std::span<const Option> options, std::string_view name) {
  // The first match wins, so a joined name placed before a longer name that begins with it takes
  // that one's arguments. A joined name needs something after it: for -Wno-, "-Wno-x" matches and
  // "-Wno-" alone does not.
  for (const Option& option : options)
    if (option.joined ? name.size() > option.name.size() && name.starts_with(option.name)
                      : name == option.name)
      return &option;
  return nullptr;
}

std::optional<Argument> ReadArgument(std::span<const Option> options,
                                     std::span<const std::string_view> arguments, std::size_t& i,
                                     std::string& mistake) {
  const std::string_view text = arguments[i];
  if (!text.starts_with('-')) return Argument{nullptr, text};
  const Option* option = FindOption(options, text);
  if (option == nullptr) {
    mistake = "unknown option " + std::string(text);
    return std::nullopt;
  }
  if (option->joined) return Argument{option, text.substr(option->name.size())};
  if (option->value.empty()) return Argument{option, {}};
  if (i + 1 >= arguments.size()) {
    mistake = std::string(text) + " needs a value";
    return std::nullopt;
  }
  // The next argument is taken whatever it looks like: in "-o --help", with -o taking a value,
  // --help becomes that value and is not answered as a request.
  return Argument{option, arguments[++i]};
}

std::string Wrapped(std::string_view text, std::size_t column) {
  constexpr std::size_t kLineEnd = 80;
  std::string out;
  std::size_t used = column;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // The 1 is the blank before the word: with 70 columns used, a word of 9 ends at 80 and stays,
    // one of 10 moves down. A word too long for any line is written whole, without an empty line
    // before it.
    if (used > column && used + 1 + word.size() > kLineEnd) {
      out += "\n" + std::string(column, ' ');
      used = column;
    } else if (used > column) {
      out += ' ';
      ++used;
    }
    out += word;
    used += word.size();
  }
  return out;
}

std::string UsageLine(const ProgramInfo& program) {
  std::string line = "usage: " + std::string(program.name);
  if (!program.synopsis.empty()) line += " " + std::string(program.synopsis);
  return line + "\n";
}

std::string HelpText(const ProgramInfo& program) {
  // The help column starts two blanks after the longest option, or on the
  // next line for an option too long to leave it room.
  constexpr std::size_t kWidest = 18;
  std::size_t column = 0;
  for (const Option& option : program.options) column = std::max(column, Left(option).size());
  for (const Option& option : kStandardOptions) column = std::max(column, Left(option).size());
  // The 4 is the indent of two plus the gap of two. An option 18 wide gives column 22 and just
  // fits (20 + 2); one 19 wide makes 23, so its help starts on the next line.
  column = std::min(column, kWidest) + 4;

  std::string text = UsageLine(program) + "\n" + std::string(program.summary) + "\n\noptions:\n";
  const auto add = [&](const Option& option) {
    std::string left = "  " + Left(option);
    if (left.size() + 2 > column)
      left += "\n" + std::string(column, ' ');
    else
      left.resize(column, ' ');
    text += left + Wrapped(option.help, column) + "\n";
  };
  for (const Option& option : program.options) add(option);
  for (const Option& option : kStandardOptions) add(option);
  if (!program.epilogue.empty()) text += "\n" + std::string(program.epilogue);
  return text;
}

std::string VersionLine(std::string_view programName) {
  return std::string(programName) + " (DOS Keplets) " + VersionText() + "\n";
}

std::optional<int> AnswerHelpOrVersion(const ProgramInfo& program, std::string_view argument,
                                       std::ostream& out) {
  if (argument == "--help" || argument == "-h")
    out << HelpText(program);
  else if (argument == "--version")
    out << VersionLine(program.name);
  else
    return std::nullopt;
  out.flush();
  return 0;
}

int UsageMistake(const ProgramInfo& program, std::string_view mistake, std::ostream& err) {
  err << program.name << ": " << mistake << "\n"
      << UsageLine(program) << "Try '" << program.name << " --help' for more.\n";
  return 2;
}

std::optional<int> ReadCommandLine(const ProgramInfo& program, int argc, char** argv,
                                   const ArgumentHandler& handle) {
  // The min keeps the range empty when argc is 0. The views point into argv, so the handler's text
  // lasts only as long as argv does.
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (const auto status = AnswerHelpOrVersion(program, arguments[i], std::cout)) return status;
    std::string mistake;
    const auto argument = ReadArgument(program.options, arguments, i, mistake);
    if (argument) {
      const auto refused = handle(*argument);
      if (!refused) continue;
      mistake = *refused;
    }
    return UsageMistake(program, mistake, std::cerr);
  }
  return std::nullopt;
}

}  // namespace keplets::cli
