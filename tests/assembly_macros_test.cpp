// The author's language on top of the instructions: .include, macros and
// constants make the same bytes as the code written out by hand, and every
// way they can go wrong is an error that says where, through which includes
// and expansions.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "assembly/assemble_file.h"
#include "assembly/assembler.h"

namespace keplets::kps {
namespace {

// Files by name, for a resolver that reads nothing from disk.
IncludeResolver Files(std::map<std::string, std::string> files) {
  return [files = std::move(files)](std::string_view, std::string_view requested,
                                    std::string& failure) -> std::optional<IncludedFile> {
    const auto found = files.find(std::string(requested));
    if (found == files.end()) {
      failure = "no such file";
      return std::nullopt;
    }
    return IncludedFile{found->first, found->second};
  };
}

Assembly AssembleWith(const std::string& source, std::map<std::string, std::string> files = {}) {
  AssembleOptions options;
  options.fileName = "app.kasm";
  options.includes = Files(std::move(files));
  return Assemble(source, options);
}

std::string Messages(const Assembly& assembly) {
  std::string text;
  for (const auto& diagnostic : assembly.diagnostics)
    text += FormatDiagnostic("app.kasm", diagnostic) + "\n";
  return text;
}

// The bytes of the hand-written twin.
std::string Bytes(const std::string& source) {
  const Assembly assembly = AssembleWith(source);
  EXPECT_TRUE(assembly.Succeeded()) << Messages(assembly);
  return assembly.bytes;
}

TEST(KpsMacros, ExpandToTheBytesOfTheCodeWrittenOut) {
  struct Case {
    const char* name;
    std::string withMacros;
    std::string written;
  };
  const Case cases[] = {
      {"arguments as written, quoted ones too",
       ".macro set var text\n  LET \\var \\text\n.endm\nmain:\n  DIMSTR s\n  set s \"a b\"\n"
       "  set s plain\n  HOLD\n",
       "main:\n  DIMSTR s\n  LET s \"a b\"\n  LET s plain\n  HOLD\n"},
      {"inside quotes a quoted argument loses its quote marks; the longest name wins",
       ".macro say n name\n  CAT s \"<\\name>\" \"\\n\\()!\"\n.endm\nmain:\n  DIMSTR s\n"
       "  say 1 \"x y\"\n  HOLD\n",
       "main:\n  DIMSTR s\n  CAT s \"<x y>\" \"1!\"\n  HOLD\n"},
      {"\\@ makes labels of each expansion's own",
       ".macro spot\nat\\@:\n  PACE end\n.endm\nmain:\n  spot\n  spot\n  HOLD\n",
       "main:\nat0:\n  PACE end\nat1:\n  PACE end\n  HOLD\n"},
      {"macros use macros, labels before a use stay",
       ".macro one v\n  ADD \\v \\v 1\n.endm\n.macro two v\n  one \\v\n  one \\v\n.endm\n"
       "main:\n  DIMINT n\nagain: two n\n  JUMP again\n",
       "main:\n  DIMINT n\nagain:\n  ADD n n 1\n  ADD n n 1\n  JUMP again\n"},
      {"constants where literals go, never as a variable's name",
       ".const WIDTH 200\n.const GREETING \"Hello, you\"\nmain:\n  DIMINT WIDTH\n"
       "  DIMSTR s\n  LET s GREETING\n  ADD WIDTH WIDTH WIDTH\n  CAT s s GREETING\n  HOLD\n",
       ""},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    if (example.written.empty()) continue;
    EXPECT_EQ(Bytes(example.withMacros), Bytes(example.written));
  }
  // A constant named like a variable is refused; one in its own name is fine.
  EXPECT_NE(Messages(AssembleWith(cases[4].withMacros))
                .find("app.kasm:4:10: error: the variable WIDTH has the name of a constant"),
            std::string::npos)
      << Messages(AssembleWith(cases[4].withMacros));
  EXPECT_EQ(Bytes(".const WIDTH 200\n.const HI \"Hello, you\"\nmain:\n  DIMINT w\n  DIMSTR s\n"
                  "  LET s HI\n  ADD w w WIDTH\n  CAT s s HI\n  HOLD\n"),
            Bytes("main:\n  DIMINT w\n  DIMSTR s\n  LET s \"Hello, you\"\n  ADD w w 200\n"
                  "  CAT s s \"Hello, you\"\n  HOLD\n"));
}

TEST(KpsMacros, IncludesBringTheirTextInPlaceOnce) {
  const std::map<std::string, std::string> files = {
      {"lib.kasm", ".include \"inner.kasm\"\n.macro bump v\n  ADD \\v \\v 1\n.endm\n"},
      {"inner.kasm", ".const STEP 2\n"},
  };
  const std::string source =
      ".include \"lib.kasm\"\n.include \"inner.kasm\"\nmain:\n  DIMINT n\n  bump n\n"
      "  ADD n n STEP\n  HOLD\n";
  const Assembly assembly = AssembleWith(source, files);
  ASSERT_TRUE(assembly.Succeeded()) << Messages(assembly);
  EXPECT_EQ(assembly.bytes, Bytes("main:\n  DIMINT n\n  ADD n n 1\n  ADD n n 2\n  HOLD\n"));
}

TEST(KpsMacros, MistakesAreErrorsThatSayWhereAndHowTheLineWasReached) {
  const std::map<std::string, std::string> files = {
      {"lib.kasm", "; the library\n.macro wrong v\n  ADD \\v \\v\n.endm\n.include \"deep.kasm\"\n"},
      {"deep.kasm", "  FOO\n"},
      {"loop.kasm", ".include \"loop2.kasm\"\n"},
      {"loop2.kasm", ".include \"loop.kasm\"\n"},
      {"binary.kasm", std::string("main:\0", 6)},
  };
  struct Case {
    std::string source;
    std::string expected;  // a part of the messages
  };
  const Case cases[] = {
      {".include \"lib.kasm\"\nmain:\n  HOLD\n",
       "deep.kasm:1:3: error: unknown instruction FOO\n  included from lib.kasm:5\n"
       "  included from app.kasm:1\n"},
      {".include \"lib.kasm\"\nmain:\n  DIMINT n\n  wrong n\n  HOLD\n",
       "lib.kasm:3:3: error: ADD takes 3 operands (variable number number), 2 are given\n"
       "  in the macro wrong used at app.kasm:4\n"},
      {".include \"missing.kasm\"\nmain:\n  HOLD\n",
       "app.kasm:1:10: error: cannot include \"missing.kasm\": no such file\n"},
      {".include \"loop.kasm\"\nmain:\n  HOLD\n",
       "loop2.kasm:1:10: error: the includes make a cycle: app.kasm includes loop.kasm includes "
       "loop2.kasm includes loop.kasm\n  included from loop.kasm:1\n  included from app.kasm:1\n"},
      {".include \"binary.kasm\"\n", "binary.kasm is not a text file"},
      {".macro two a b\n  LET \\a \\b\n.endm\nmain:\n  two x\n",
       "app.kasm:5:3: error: the macro two takes 2 arguments (a b), 1 is given\n"},
      {".macro again\n  again\n.endm\nmain:\n  again\n",
       "app.kasm:2:3: error: the macro again uses itself (again uses again), which never ends\n"
       "  in the macro again used at app.kasm:5\n"},
      {"main:\n  HOLD\n.endm\n", "app.kasm:3:1: error: .endm without a .macro before it\n"},
      {".macro open\n  HOLD\nmain:\n", "app.kasm:1:1: error: the macro open has no .endm\n"},
      {".macro LET v\n.endm\nmain:\n  HOLD\n",
       "app.kasm:1:8: error: the macro LET has the name of an instruction"},
      {".macro m\n  HOLD\n.endm\n.macro M\n.endm\nmain:\n  m\n",
       "app.kasm:4:8: error: the macro M is already defined on line 1\n"},
      {".const N abc\nmain:\n  DIMINT n\n  ADD n n N\n  HOLD\n",
       "app.kasm:4:11: error: the constant N is abc, which is not a number"},
  };
  for (const auto& example : cases) {
    SCOPED_TRACE(example.source);
    const Assembly assembly = AssembleWith(example.source, files);
    EXPECT_FALSE(assembly.Succeeded());
    EXPECT_NE(Messages(assembly).find(example.expected), std::string::npos) << Messages(assembly);
  }
}

TEST(KpsMacros, TheFilesLimitsHoldAfterExpansion) {
  // 300 labels from one macro used 300 times: the 256th is the error, at the
  // macro's line and the use that made it.
  std::string source = ".macro spot\nat\\@:\n  PACE end\n.endm\nmain:\n";
  for (int i = 0; i < 300; ++i) source += "  spot\n";
  source += "  HOLD\n";
  const std::string messages = Messages(AssembleWith(source));
  EXPECT_NE(messages.find("app.kasm:2:1: error: more than 255 labels; a KPS file holds at most "
                          "255\n  in the macro spot used at app.kasm:260\n"),
            std::string::npos)
      << messages;
  // An operand grown past 255 bytes by its argument.
  const std::string longText(250, 'a');
  const std::string grown = Messages(
      AssembleWith(".macro put t\n  LET s \"\\t--------\"\n.endm\nmain:\n  DIMSTR s\n  put " +
                   longText + "\n  HOLD\n"));
  EXPECT_NE(grown.find("app.kasm:2:9: error: the operand is 258 bytes long; at most 255 fit in a "
                       "KPS file\n  in the macro put used at app.kasm:6\n"),
            std::string::npos)
      << grown;
}

// Ten macros, each using the one before ten times, would make ten thousand
// million lines: the expansion stops with an error naming the one used, at
// once and without growing.
TEST(KpsMacros, AnExpansionWithoutEndStopsWithAnErrorNamingIt) {
  std::string source = ".macro m0\n  PACE end\n.endm\n";
  for (int level = 1; level <= 10; ++level) {
    source += ".macro m" + std::to_string(level) + "\n";
    for (int i = 0; i < 10; ++i) source += "  m" + std::to_string(level - 1) + "\n";
    source += ".endm\n";
  }
  source += "main:\n  m10\n  HOLD\n";
  const auto start = std::chrono::steady_clock::now();
  const Assembly assembly = AssembleWith(source);
  EXPECT_FALSE(assembly.Succeeded());
  EXPECT_NE(Messages(assembly).find(
                "app.kasm:125:1: error: the macro m10 expands to more than 1000000 lines"),
            std::string::npos)
      << Messages(assembly).substr(0, 2000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(2));
}

TEST(KpsMacros, TheListingShowsEachLineItsAddressAndBytesWithTheExpansions) {
  AssembleOptions options;
  options.fileName = "app.kasm";
  std::string listing;
  options.listing = [&](const ListingLine& line) { listing += FormatListingLine(line); };
  const Assembly assembly =
      Assemble(".macro stop\n  HOLD\n.endm\nmain:\n  PACE end\n  stop\n", options);
  ASSERT_TRUE(assembly.Succeeded()) << Messages(assembly);
  EXPECT_EQ(listing,
            "                                 app.kasm:1        .macro stop\n"
            "                                 app.kasm:2          HOLD\n"
            "                                 app.kasm:3        .endm\n"
            "                                 app.kasm:4        main:\n"
            "     1  62 68 65                 app.kasm:5          PACE end\n"
            "                                 app.kasm:6          stop\n"
            "     4  61 62                    app.kasm:2          +   HOLD\n");
}

}  // namespace
}  // namespace keplets::kps
