// What every program of the system says about its command line: one table of
// options per program, from which both its parser and its --help are made, so
// an option that the parser knows is always listed.
//
// Conventions: --help writes the help on standard output and ends with status
// 0; --version writes "NAME (DOS Keplets) 0.0 build 0011" likewise; a usage
// mistake writes the mistake and the usage line on standard error and ends
// with status 2.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace keplets::cli {

struct Option {
  std::string_view name;   // "--passes", "-o"
  std::string_view value;  // the value's placeholder ("N", "FILE"); empty for a flag
  std::string_view help;   // one line, wrapped by --help
  // The value is written onto the name, as in -Wno-RULE or --trace=PROGRAM,
  // instead of as the next argument.
  bool joined = false;
};

struct ProgramInfo {
  std::string_view name;      // "kpsasm"
  std::string_view synopsis;  // after the name on the usage line: "[OPTION]... SOURCE"
  std::string_view summary;   // what the program does, one or more lines
  std::span<const Option> options;
  std::string_view epilogue;  // after the options, may be empty
};

const Option* FindOption(std::span<const Option> options, std::string_view name);

// One argument read from the command line: an option of the table with its
// value, or an operand (an argument that does not begin with "-").
struct Argument {
  const Option* option = nullptr;  // nothing for an operand
  std::string_view text;           // the option's value (empty for a flag), or the operand
};
// Reads ARGUMENTS[I] and, for an option that takes one, its value (the rest
// of the argument for a joined option, else the next one), leaving I on the
// last argument read. Gives the mistake in MISTAKE and nothing for an
// option not in the table or a value that is missing.
std::optional<Argument> ReadArgument(std::span<const Option> options,
                                     std::span<const std::string_view> arguments, std::size_t& i,
                                     std::string& mistake);

// The words of TEXT in lines that end by column 80, the first starting at
// COLUMN and every later one indented to it.
std::string Wrapped(std::string_view text, std::size_t column);

std::string UsageLine(const ProgramInfo& program);
std::string HelpText(const ProgramInfo& program);
std::string VersionLine(std::string_view programName);

// When ARGUMENT is --help (or -h) or --version, writes the answer to OUT and
// gives the status 0; otherwise nothing.
std::optional<int> AnswerHelpOrVersion(const ProgramInfo& program, std::string_view argument,
                                       std::ostream& out);

// Writes "NAME: MISTAKE", the usage line and where the help is to ERR and
// gives the status 2.
int UsageMistake(const ProgramInfo& program, std::string_view mistake, std::ostream& err);

// The whole command line of a program: --help and --version are answered on
// standard output, every other argument (an option of the program's table
// with its value, or an operand) goes to HANDLE, which gives a usage mistake
// or nothing. Gives the status to end with (0 after --help or --version, 2
// after a mistake, on standard error), or nothing when the program goes on.
using ArgumentHandler = std::function<std::optional<std::string>(const Argument&)>;
std::optional<int> ReadCommandLine(const ProgramInfo& program, int argc, char** argv,
                                   const ArgumentHandler& handle);

}  // namespace keplets::cli
