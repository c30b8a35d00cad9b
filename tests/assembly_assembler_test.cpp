#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assembly/assemble_file.h"
#include "assembly/assembler.h"
#include "script/opcodes.h"
#include "script/programs.h"
#include "tests/support/run_process.h"
#include "tests/support/test_system.h"

namespace keplets::kps {
namespace {

using namespace std::string_literals;

// A KPS text is one length byte followed by its bytes, so "main" becomes 04 6D 61 69 6E. The cast
// to char keeps just the low eight bits of the size, so callers must pass at most 255 bytes.
std::string Prefixed(std::string_view text) { return char(text.size()) + std::string(text); }

// The file the assembler makes for a source that starts with "main:" and
// has no directives: default header, one label at address 1, then the code.
std::string FileWithMainAt1(const std::string& code) {
  // The pieces are the magic with version 1 and three reserved bytes, three empty header texts of
  // one zero byte each, the label count, and the label's name and address text. The s suffix
  // matters here: without it the literals would end at their first zero byte.
  return "KPS1\x01\0\0\0"s + "\0\0\0"s + "\x01"s + Prefixed("main") + Prefixed("1") + code;
}

// Joins the formatted diagnostics for a failure message. Warnings are included as well, since the
// severity is not looked at.
std::string Errors(const Assembly& assembly) {
  std::string text;
  for (const auto& diagnostic : assembly.diagnostics)
    text += FormatDiagnostic("t.kasm", diagnostic) + "\n";
  return text;
}

struct EncodingCase {
  // One instruction or directive without its newline; the test puts it under a "main:" line.
  std::string line;
  // The bytes expected after the label records. Many literals are split because a hex escape
  // swallows the hex digits that follow it: "\x01a" would be the single byte 1A, while "\x01" "a"
  // is two bytes. Codes that hold a zero byte need the s suffix to keep their full length.
  std::string code;
};

// The bytes are written out by hand, not taken from the opcode table, so
// that a wrong entry in the table shows here.
const EncodingCase kEncodings[] = {
    {"JUMP main", "aa\x04main"},
    {"HOLD", "ab"},
    {"PAUSE", "ad"},
    {"RUN path", "ae\x04path"},
    {"KSET Main visible 0",
     "b1\x04Main\x07visible\x01"
     "0"},
    {"KOPEN x y w h title name", "ba\x01x\x01y\x01w\x01h\x05title\x04name"},
    {"TEXT x y msg win", "bc\x01x\x01y\x03msg\x03win"},
    {"SHAPE fill win x1 y1 x2 y2", "bea\x03win\x02x1\x02y1\x02x2\x02y2"},
    {"SHAPE BOX win x1 y1 x2 y2", "beb\x03win\x02x1\x02y1\x02x2\x02y2"},
    {"SHAPE line win a b c d",
     "bel\x03win\x01"
     "a\x01"
     "b\x01"
     "c\x01"
     "d"},
    {"SHAPE A win a b c d",
     "beA\x03win\x01"
     "a\x01"
     "b\x01"
     "c\x01"
     "d"},
    {"SHAPE '\\x00' w a b c d",
     "be\0\x01w\x01"
     "a\x01"
     "b\x01"
     "c\x01"
     "d"s},
    {"SHAPE \" \" w a b c d",
     "be \x01w\x01"
     "a\x01"
     "b\x01"
     "c\x01"
     "d"},
    {"RGB r g b",
     "bg\x01r\x01g\x01"
     "b"},
    {"PACE burst", "bha"},
    {"PACE end", "bhe"},
    {"PACE A", "bhA"},
    {"CNEW Main Ok button", "bi\x04Main\x02Ok\x01"},
    {"CNEW Main Tick timer", "bi\x04Main\x04Tick\0"s},
    {"CNEW Main Box CheckBox",
     "bi\x04Main\x03"
     "Box\x02"},
    {"CNEW Main Bar scrollbar",
     "bi\x04Main\x03"
     "Bar\x05"},
    {"CNEW Main Bar progress",
     "bi\x04Main\x03"
     "Bar\x09"},
    {"CNEW Main X 200", "bi\x04Main\x01X\xC8"},
    {"CNEW Main X 0x7f", "bi\x04Main\x01X\x7F"},
    {"CSET Main Ok text \"Click me\"",
     "bj\x04Main\x02Ok\x04text\x08"
     "Click me"},
    {"INK colour",
     "bk\x06"
     "colour"},
    {"CSETV Main Ok value v", "bl\x04Main\x02Ok\x05value\x01v"},
    {"DIMINT n", "ca\x01n"},
    {"DIMSTR s", "cb\x01s"},
    {"LET s \"Hello, world\"", "da\x01s\x0cHello, world"},
    {"LET x System.OS.Mouse.X", "da\x01x\x11System.OS.Mouse.X"},
    {"LET q \"\\\"ab\\\"\"", "da\x01q\x04\"ab\""},
    {"LET e \"\"",
     "da\x01"
     "e\0"s},
    {"LET e ''",
     "da\x01"
     "e\0"s},
    {"ADD x x 1",
     "db\x01x\x01x\x01"
     "1"},
    {"add x x 1",
     "db\x01x\x01x\x01"
     "1"},
    {"SUB d 5 7",
     "dc\x01"
     "d\x01"
     "5\x01"
     "7"},
    {"MUL d a b",
     "dd\x01"
     "d\x01"
     "a\x01"
     "b"},
    {"DIV d -7 2",
     "de\x01"
     "d\x02-7\x01"
     "2"},
    // A text operand tells literal from variable by its quote marks: double
    // quotes stay in the operand, single quotes give the bytes alone.
    {"CAT s \"ab\" x", "df\x01s\x04\"ab\"\x01x"},
    {"CAT s 'ab' x",
     "df\x01s\x02"
     "ab\x01x"},
    {"CAT s \"\" ''", "df\x01s\x02\"\"\0"s},
    {"CAT s '\"' \"a b\"", "df\x01s\x01\"\x05\"a b\""},
    {"CAT s \"\\\"\" x", "df\x01s\x03\"\"\"\x01x"},
    {"KEYS win buf",
     "dg\x03win\x03"
     "buf"},
    {"LET s \"a\\tb\\x00\\xfF\\\\\\n\\r\\'\\0\"",
     "da\x01s\x0a"
     "a\tb\0\xff\\\n\r'\0"s},
    {".bytes 0x61 98 \"cd\" 'e'", "abcde"},
    {"JUMP \"odd label\"", "aa\x09odd label"},
    {"LET s caf\xc3\xa9",
     "da\x01s\x05"
     "caf\xc3\xa9"},
    {"  ADD   x\tx  1   ; add one",
     "db\x01x\x01x\x01"
     "1"},
};

// Compares the complete file, so a case also fails when its line disturbs the header or the label
// record. Warnings do not count against a case, which is what lets JUMP "odd label" stand here
// without such a label.
TEST(KpsAssemblerTest, EncodesEveryInstructionAndOperandForm) {
  std::set<std::string> covered;
  for (const auto& [line, code] : kEncodings) {
    SCOPED_TRACE(line);
    Assembly assembly = Assemble("main:\n" + line + "\n");
    ASSERT_TRUE(assembly.Succeeded()) << Errors(assembly);
    EXPECT_EQ(assembly.bytes, FileWithMainAt1(code));
    // Keeps the text before the first blank. Lines that start with a blank, a directive or a
    // lower-case mnemonic add entries that match no table mnemonic, which does no harm because the
    // check below looks only for missing ones.
    covered.insert(line.substr(0, line.find(' ')));
  }
  // Ties the hand-written cases to the opcode table: an instruction added there fails this test
  // until a case in its upper-case spelling is added above.
  for (const auto& info : kOpcodes) EXPECT_TRUE(covered.contains(std::string(info.mnemonic)));
}

TEST(KpsAssemblerTest, WritesHeaderDirectivesAndLabelRecordsInSourceOrder) {
  // The source mixes the label forms: a call-like name, a quoted name with a blank, an empty name,
  // and "a:b::", where just the last colon ends the label and the name is "a:b:". The directive
  // .AUTHOR shows that letter case does not matter.
  const std::string source =
      ".title \"My App\"\n"
      ".AUTHOR 'A. Author'\n"
      ".version 1.2\n"
      ".format 2\n"
      ".reserved 1 0x20 255\n"
      "start: HOLD          ; a label and an instruction on one line\n"
      "OkButton_Click():\n"
      "  PAUSE\n"
      "\"two words\": \"\":\n"
      "a:b::\n"
      ".label Spare \"012\"\n"
      "main:\n"
      "  PACE burst\n"
      "end:\n";
  Assembly assembly = Assemble(source);
  ASSERT_TRUE(assembly.Succeeded()) << Errors(assembly);
  // Addresses count code bytes from 1. HOLD and PAUSE take two bytes each, so the labels after
  // them stand at 3 and 5, and "bha" takes three, which puts end at 8, one past the last byte.
  // Spare does not follow the position: its address text 012 is copied as written, leading zero
  // included. The count byte 08 covers both kinds of label.
  const std::string expected = "KPS1\x02\x01\x20\xff"s + Prefixed("My App") +
                               Prefixed("A. Author") + Prefixed("1.2") + "\x08" +
                               Prefixed("start") + Prefixed("1") +             //
                               Prefixed("OkButton_Click()") + Prefixed("3") +  //
                               Prefixed("two words") + Prefixed("5") +         //
                               Prefixed("") + Prefixed("5") +                  //
                               Prefixed("a:b:") + Prefixed("5") +              //
                               Prefixed("Spare") + Prefixed("012") +           //
                               Prefixed("main") + Prefixed("5") +              //
                               Prefixed("end") + Prefixed("8") + "abadbha";
  EXPECT_EQ(assembly.bytes, expected);
}

TEST(KpsAssemblerTest, AssembledFileLoadsWithItsLabelsAndEntryPoint) {
  testing::TestSystem test;
  // Code in front of main makes the entry point differ from address 1, so a loader that simply
  // started at the beginning would be noticed.
  Assembly assembly = Assemble(
      "  DIMINT n\n"
      "main:\n"
      "  ADD n n 1\n"
      "  JUMP main\n"
      "Ok_Click():\n"
      "  HOLD\n");
  ASSERT_TRUE(assembly.Succeeded()) << Errors(assembly);
  // Creates the program entry that index 0 in the next call refers to.
  AddProgram(test.system, "t.kps");
  // ParseProgram returns true for a fault, so false is the good result here.
  EXPECT_FALSE(ParseProgram(test.system, assembly.bytes, 0));
  EXPECT_EQ(test.system.programs.entries[0].pc, 5);  // after "ca" + "\x01n"
  // The program counter is one-based and substr is zero-based, so address 5 is offset 4.
  EXPECT_EQ(test.system.programs.entries[0].code.substr(4, 2), "db");
  ASSERT_EQ(test.system.labels.Entries().size(), 2u);
  // The loader puts the program index and an underscore before the label name, here 0 for the
  // first program.
  EXPECT_EQ(test.system.labels.Entries()[1].qualifiedName, "0_Ok_Click()");
  // The handler follows the ADD of 8 bytes (opcode and three one-letter operands with their length
  // bytes) and the JUMP of 7 bytes (opcode, length byte, "main"), giving address 20.
  EXPECT_EQ(test.system.labels.Entries()[1].address, 5u + 8u + 7u);
}

struct ErrorCase {
  std::string source;
  // Lines and columns count from 1. With too few operands the error points at the instruction,
  // with too many at the first surplus one: in "  ADD x x 1 2" that is the 2 in column 13. Faults
  // inside a quoted text point at the offending character, and an unclosed quote at its opening
  // mark.
  int line;
  int column;
  std::string message;  // a part of the message
};

const ErrorCase kErrors[] = {
    {"main:\nFOO x\n", 2, 1, "unknown instruction FOO"},
    {"main: ADD x x\n", 1, 7, "ADD takes 3 operands (variable number number), 2 are given"},
    {"main:\n  ADD x x 1 2\n", 2, 13, "ADD takes 3 operands"},
    {"main:\n  HOLD now\n", 2, 8, "HOLD takes no operands"},
    {"main:\n  LET s \"abc\n", 2, 9, "not closed"},
    {"main:\n  LET s \"a\\q\"\n", 2, 11, "unknown escape \\q"},
    {"main:\n  LET s \"\\x4\"\n", 2, 10, "two hex digits"},
    {"main:\n  LET s a\"b\n", 2, 10, "a quote inside a word"},
    {"main:\n  LET s 'it''s'\n", 2, 13, "a blank must follow the closing quote"},
    {"main:\n  LET s \"a\":\n", 2, 9, "a label must come first on its line"},
    {"main:\n  LET s a\x01"
     "b\n",
     2, 10, "control byte 0x01"},
    {"main:\n  \"LET\" s a\n", 2, 3, "expected an instruction or a directive"},
    {"main:\nMain:\n", 2, 1, "the label Main is already defined on line 1"},
    {"main:\n.label x 1\n  HOLD\nX:\n", 4, 1, "already defined on line 2"},
    {"main:\n:\n", 2, 1, "a label needs a name"},
    {"main:\n  SHAPE fil w a b c d\n", 2, 9, "SHAPE's mode is fill, box, line, or one character"},
    {"main:\n  PACE \"ab\"\n", 2, 8, "PACE's mode is burst, end, or one character"},
    {"main:\n  CNEW Main Ok 256\n", 2, 16, "CNEW's kind is timer, button"},
    {"main:\n  CNEW Main Ok \"1\"\n", 2, 16, "CNEW's kind"},
    {"main:\n  CNEW Main Ok knob\n", 2, 16, "CNEW's kind"},
    {".title a b\nmain: HOLD\n", 1, 10, ".title takes one text"},
    {".title x\n.TITLE y\nmain: HOLD\n", 2, 1, ".title is already given on line 1"},
    {".frob\nmain: HOLD\n", 1, 1, "unknown directive .frob"},
    {"main:\n.bytes 256\n", 2, 8, "a number from 0 to 255"},
    {"main:\n.bytes\n", 2, 1, ".bytes takes"},
    {".format 1\n.format 1\nmain: HOLD\n", 2, 1, "already given"},
    {".reserved 1 2\nmain: HOLD\n", 1, 1, ".reserved takes three numbers"},
    {".label x\nmain: HOLD\n", 1, 1, ".label takes a label name and an address text"},
};

// Besides the message, a failed assembly must leave bytes empty, so a caller cannot write half a
// program by mistake.
TEST(KpsAssemblerTest, ReportsErrorsAtTheirLineAndColumnAndWritesNothing) {
  for (const auto& [source, line, column, message] : kErrors) {
    SCOPED_TRACE(source);
    Assembly assembly = Assemble(source);
    EXPECT_FALSE(assembly.Succeeded());
    EXPECT_TRUE(assembly.bytes.empty());
    // One matching error is enough; a source may produce further diagnostics. The message is
    // compared as a substring, while line and column must match exactly.
    bool found = false;
    for (const auto& diagnostic : assembly.diagnostics)
      if (diagnostic.severity == Diagnostic::Severity::Error && diagnostic.line == line &&
          diagnostic.column == column && diagnostic.message.find(message) != std::string::npos)
        found = true;
    EXPECT_TRUE(found) << Errors(assembly);
  }
}

// A bad line does not stop the assembler, and the good HOLD between the two must add no diagnostic
// of its own. The exact count of two would catch a follow-up error.
TEST(KpsAssemblerTest, ReportsEveryBadLineNotOnlyTheFirst) {
  Assembly assembly = Assemble("main:\n  FOO\n  HOLD\n  BAR\n");
  ASSERT_EQ(assembly.diagnostics.size(), 2u) << Errors(assembly);
  EXPECT_EQ(FormatDiagnostic("a.kasm", assembly.diagnostics[0]),
            "a.kasm:2:3: error: unknown instruction FOO");
  EXPECT_EQ(FormatDiagnostic("a.kasm", assembly.diagnostics[1]),
            "a.kasm:4:3: error: unknown instruction BAR");
}

TEST(KpsAssemblerTest, RefusesFilesTheLoaderWouldFindTooShort) {
  // Without code the loader cannot read the last label record, and without
  // labels it wants two bytes of code.
  EXPECT_FALSE(Assemble("main:\n").Succeeded());
  // Neither source has code, whether or not it has a label.
  EXPECT_FALSE(Assemble(".title x\n").Succeeded());
  EXPECT_FALSE(Assemble(".bytes 0\n").Succeeded());
  // Two bytes of code are the least for a program without labels. With a label whose address text
  // is not empty, one byte is enough.
  EXPECT_TRUE(Assemble(".bytes 0 0\n").Succeeded());
  EXPECT_TRUE(Assemble("main:\n.bytes 0\n").Succeeded());
  // The last record decides: x has an empty address text, so one byte of code is again too short,
  // although main before it has a normal address.
  EXPECT_FALSE(Assemble("main:\n.label x \"\"\n.bytes 0\n").Succeeded());
  EXPECT_TRUE(Assemble("main:\n.label x \"\"\n.bytes 0 0\n").Succeeded());

  // These errors are about the whole program; they point at its end.
  const struct {
    // The end is the position just after the last character, not counting a final newline: "main:"
    // has five characters and gives 1:6, "  ; nothing" has eleven and gives 3:12. An empty source
    // gives 1:1.
    std::string source;
    std::string error;
  } kAtTheEnd[] = {
      {"", "t:1:1: error: the program has no code"},
      {"main:\n", "t:1:6: error: the program has no code"},
      {"main:\n\n  ; nothing\n", "t:3:12: error: the program has no code"},
      {".bytes 0", "t:1:9: error: a program without labels needs at least two bytes of code"},
  };
  for (const auto& [source, error] : kAtTheEnd) {
    SCOPED_TRACE(source);
    Assembly assembly = Assemble(source);
    ASSERT_FALSE(assembly.diagnostics.empty());
    // The last diagnostic is taken, so others may come before it without upsetting the test.
    EXPECT_EQ(FormatDiagnostic("t", assembly.diagnostics.back()), error);
  }
}

// Label lookup ignores letter case, so JUMP START finds Start and gives no warning. The jump to
// nowhere is placed at its operand in column 8, while the missing main belongs to no line and is
// printed without a position. Warnings leave the assembly successful and its bytes in place.
TEST(KpsAssemblerTest, WarnsAboutJumpsToMissingLabelsAndAMissingMain) {
  Assembly assembly = Assemble("Start:\n  JUMP START\n  JUMP nowhere\n");
  EXPECT_TRUE(assembly.Succeeded());
  EXPECT_FALSE(assembly.bytes.empty());
  ASSERT_EQ(assembly.diagnostics.size(), 2u) << Errors(assembly);
  EXPECT_EQ(FormatDiagnostic("a.kasm", assembly.diagnostics[0]),
            "a.kasm:3:8: warning: no label named nowhere in this file; the jump will leave the "
            "program idle [-Wunknown-label]");
  EXPECT_EQ(FormatDiagnostic("a.kasm", assembly.diagnostics[1]),
            "a.kasm: warning: no label named main; the program will load idle [-Wno-main]");
}

// Limits of the format: every text is at most 255 bytes, and so is the
// number of labels.
class KpsLimitsTest : public ::testing::Test {
 protected:
  // For the checks where only acceptance matters; the message is tested separately at one limit of
  // each kind.
  static bool Assembles(const std::string& source) { return Assemble(source).Succeeded(); }
  // Plain letters need neither quotes nor escapes, so the source length equals the stored length.
  static std::string Word(std::size_t length) { return std::string(length, 'w'); }
};

// The operand starts in column 13 because "main: LET s " has twelve characters. For LET the quote
// marks are not stored, so the quoted form has the same limit as the bare word.
TEST_F(KpsLimitsTest, OperandOf255BytesFitsAnd256DoNot) {
  EXPECT_TRUE(Assembles("main: LET s " + Word(255) + "\n"));
  Assembly tooLong = Assemble("main: LET s " + Word(256) + "\n");
  ASSERT_FALSE(tooLong.Succeeded());
  EXPECT_EQ(FormatDiagnostic("t", tooLong.diagnostics[0]),
            "t:1:13: error: the operand is 256 bytes long; at most 255 fit in a KPS file");
  EXPECT_TRUE(Assembles("main: LET s \"" + Word(255) + "\"\n"));
  EXPECT_FALSE(Assembles("main: LET s \"" + Word(256) + "\"\n"));
}

// CAT keeps double quotes in the operand, so they use up two of the 255 bytes: 253 letters fit and
// 254 make 256. Single quotes are dropped, which leaves room for the full 255.
TEST_F(KpsLimitsTest, TextLiteralCountsItsQuoteMarks) {
  EXPECT_TRUE(Assembles("main: CAT s \"" + Word(253) + "\" x\n"));
  Assembly tooLong = Assemble("main: CAT s \"" + Word(254) + "\" x\n");
  ASSERT_FALSE(tooLong.Succeeded());
  EXPECT_NE(tooLong.diagnostics[0].message.find("256 bytes"), std::string::npos);
  EXPECT_TRUE(Assembles("main: CAT s '" + Word(255) + "' x\n"));
}

TEST_F(KpsLimitsTest, LabelNamesHeaderFieldsAndAddressTexts) {
  EXPECT_TRUE(Assembles(Word(255) + ":\nmain: HOLD\n"));
  EXPECT_FALSE(Assembles(Word(256) + ":\nmain: HOLD\n"));
  // No label has this name. That gives only a warning, so the result depends on the length alone.
  EXPECT_TRUE(Assembles("main: JUMP " + Word(255) + "\n"));
  EXPECT_FALSE(Assembles("main: JUMP " + Word(256) + "\n"));
  EXPECT_TRUE(Assembles(".author " + Word(255) + "\nmain: HOLD\n"));
  EXPECT_FALSE(Assembles(".author " + Word(256) + "\nmain: HOLD\n"));
  EXPECT_TRUE(Assembles(".label x " + Word(255) + "\nmain: HOLD\n"));
  EXPECT_FALSE(Assembles(".label x " + Word(256) + "\nmain: HOLD\n"));
}

TEST_F(KpsLimitsTest, TwoHundredFiftyFiveLabelsFitAndTheNextIsRefused) {
  std::string source = "main:\n";
  for (int i = 2; i <= 255; ++i) source += "l" + std::to_string(i) + ": HOLD\n";
  Assembly full = Assemble(source);
  ASSERT_TRUE(full.Succeeded()) << Errors(full);
  // The count follows 4 magic bytes, the version, 3 reserved bytes and 3 empty header texts, which
  // puts it at offset 11. The cast is needed because char may be signed, and FF would then read as
  // -1.
  EXPECT_EQ(std::uint8_t(full.bytes[11]), 255);

  // Goes over the limit twice, once by directive and once by an ordinary label. The error belongs
  // to the first of them, and the second must not repeat it.
  Assembly over = Assemble(source + "  .label extra 1\nlast: HOLD\n");
  ASSERT_FALSE(over.Succeeded());
  ASSERT_EQ(over.diagnostics.size(), 1u) << Errors(over);  // reported once
  EXPECT_EQ(FormatDiagnostic("t", over.diagnostics[0]),
            "t:256:3: error: more than 255 labels; a KPS file holds at most 255");
}

// A folder of its own for the file tests, removed afterwards.
class KpsAssembleFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place with a unique ending, so the template must be a
    // writable string, and the folder's real name is known only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "kpsasm-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the test goes on.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string.
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Counts the direct entries of the folder, with links, pipes and subfolders as one each.
  std::size_t FileCount() const {
    auto entries = std::filesystem::directory_iterator(folder_);
    return std::size_t(std::distance(begin(entries), end(entries)));
  }

  // Set by SetUp before a test body runs; the helpers build their paths from it.
  std::filesystem::path folder_;
};

// AssembleFile returns 0 on success and prints nothing when there are no warnings. Comparing with
// Assemble shows that the way through the file adds or changes no bytes.
TEST_F(KpsAssembleFileTest, WritesTheAssembledBytes) {
  const std::string source = "main:\n  DIMINT x\n  ADD x x 1\n";
  Write("app.kasm", source);
  std::ostringstream messages;
  EXPECT_EQ(AssembleFile(PathOf("app.kasm"), PathOf("app.kps"), messages), 0);
  EXPECT_EQ(messages.str(), "");
  EXPECT_EQ(Read("app.kps"), Assemble(source).bytes);
  EXPECT_EQ(FileCount(), 2u);  // no temporary left behind
}

TEST_F(KpsAssembleFileTest, FailureLeavesNoFileAndKeepsAnOldOne) {
  Write("bad.kasm", "main:\n  ADD x x\n");
  std::ostringstream messages;
  EXPECT_EQ(AssembleFile(PathOf("bad.kasm"), PathOf("bad.kps"), messages), 1);
  EXPECT_EQ(messages.str(), PathOf("bad.kasm") +
                                ":2:3: error: ADD takes 3 operands (variable number number), 2 "
                                "are given\n");
  // Just the source is there: the failed run made neither an output nor a temporary.
  EXPECT_EQ(FileCount(), 1u);

  // Runs the same failure with an output already present. Its old content must survive, so the
  // output may not be opened for writing before the assembly has succeeded.
  Write("bad.kps", "old");
  EXPECT_EQ(AssembleFile(PathOf("bad.kasm"), PathOf("bad.kps"), messages), 1);
  EXPECT_EQ(Read("bad.kps"), "old");
  EXPECT_EQ(FileCount(), 2u);
}

TEST_F(KpsAssembleFileTest, RefusesToWriteOverItsOwnSource) {
  const std::string source = "main: HOLD\n";
  Write("app.kasm", source);
  // The link has another path but leads to the same file, so comparing path strings would not be
  // enough to find the clash.
  std::filesystem::create_symlink(PathOf("app.kasm"), PathOf("link.kasm"));
  for (const char* output : {"app.kasm", "link.kasm"}) {
    SCOPED_TRACE(output);
    std::ostringstream messages;
    EXPECT_EQ(AssembleFile(PathOf("app.kasm"), PathOf(output), messages), 1);
    EXPECT_NE(messages.str().find("is the source file"), std::string::npos) << messages.str();
    EXPECT_EQ(Read("app.kasm"), source);
  }
  // The source and the link, with nothing added by the two refused runs.
  EXPECT_EQ(FileCount(), 2u);
}

TEST_F(KpsAssembleFileTest, WritesIntoAnOutputThatIsNoOrdinaryFile) {
  // A pipe (like /dev/null or /dev/stdout) is written into, never replaced
  // by a file of its own name.
  Write("app.kasm", "main: HOLD\n");
  ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
  // The reader must exist first, because opening a pipe for writing normally waits for one.
  // O_NONBLOCK lets this open return at once although no writer is there yet.
  const int reader = open(PathOf("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::ostringstream messages;
  // The output is small enough for the pipe's buffer, so the write finishes before anything is
  // read and one thread is enough.
  EXPECT_EQ(AssembleFile(PathOf("app.kasm"), PathOf("pipe"), messages), 0) << messages.str();
  EXPECT_TRUE(std::filesystem::is_fifo(PathOf("pipe")));
  // Room to spare: the file is 21 bytes long, 12 up to and including the label count, 7 for the
  // label record and 2 of code.
  std::string received(256, '\0');
  const ssize_t count = read(reader, received.data(), received.size());
  close(reader);
  // A failed read gives -1, which becomes an empty string and fails the comparison below.
  received.resize(count > 0 ? std::size_t(count) : 0);
  EXPECT_EQ(received, Assemble("main: HOLD\n").bytes);
  EXPECT_EQ(FileCount(), 2u);
}

TEST_F(KpsAssembleFileTest, ReportsUnreadableSourceAndUnwritableOutput) {
  std::ostringstream messages;
  EXPECT_EQ(AssembleFile(PathOf("missing.kasm"), PathOf("x.kps"), messages), 1);
  EXPECT_NE(messages.str().find("cannot read"), std::string::npos);
  Write("ok.kasm", "main: HOLD\n");
  EXPECT_EQ(AssembleFile(PathOf("ok.kasm"), PathOf("no/such/folder/x.kps"), messages), 1);
  EXPECT_NE(messages.str().find("cannot write"), std::string::npos);
  // Only ok.kasm exists; neither failed run left an output behind.
  EXPECT_EQ(FileCount(), 1u);

  // A folder can usually be opened like a file and fails when it is read, so this reaches another
  // error than the missing source does. The fresh message stream allows an exact comparison.
  std::filesystem::create_directory(PathOf("folder"));
  std::ostringstream folderMessages;
  EXPECT_EQ(AssembleFile(PathOf("folder"), PathOf("x.kps"), folderMessages), 1);
  EXPECT_EQ(folderMessages.str(), "kpsasm: cannot read " + PathOf("folder") + ": Is a directory\n");
  // With a folder as the output the call must fail and leave the folder standing.
  EXPECT_EQ(AssembleFile(PathOf("ok.kasm"), PathOf("folder"), folderMessages), 1);
  EXPECT_TRUE(std::filesystem::is_directory(PathOf("folder")));
  EXPECT_EQ(FileCount(), 2u);
}

// .include looks beside the including file, then in the folders in order;
// an error in an included file names it and the chain that reached it.
TEST_F(KpsAssembleFileTest, IncludesAreFoundBesideTheIncluderThenInTheFolders) {
  std::filesystem::create_directories(PathOf("src/parts"));
  std::filesystem::create_directories(PathOf("first"));
  std::filesystem::create_directories(PathOf("second"));
  Write("src/app.kasm",
        ".include \"parts/a.kasm\"\n.include \"lib.kasm\"\nmain:\n  step\n  HOLD\n");
  Write("src/parts/a.kasm", ".include \"b.kasm\"\n");  // beside a.kasm, not app.kasm
  Write("src/parts/b.kasm", ".const STEP 1\n");
  Write("first/lib.kasm", ".macro step\n  DIMINT n\n  ADD n n STEP\n.endm\n");
  Write("second/lib.kasm", "  NOT THIS ONE\n");
  std::ostringstream messages;
  EXPECT_EQ(AssembleFile(PathOf("src/app.kasm"), PathOf("app.kps"), messages, {},
                         {PathOf("first"), PathOf("second")}),
            0)
      << messages.str();
  EXPECT_EQ(Read("app.kps"), Assemble("main:\n  DIMINT n\n  ADD n n 1\n  HOLD\n").bytes);

  Write("src/parts/b.kasm", "  FOO\n");
  std::ostringstream failed;
  EXPECT_EQ(AssembleFile(PathOf("src/app.kasm"), PathOf("app.kps"), failed, {}, {PathOf("first")}),
            1);
  const std::string expected =
      PathOf("src/parts/b.kasm") + ":1:3: error: unknown instruction FOO\n  included from " +
      PathOf("src/parts/a.kasm") + ":1\n  included from " + PathOf("src/app.kasm") + ":1\n";
  EXPECT_EQ(failed.str().substr(0, expected.size()), expected);
}

// The build's own kpsasm finds the include library in its run folder, with
// no -I, and --listing shows what the library's macros made.
TEST_F(KpsAssembleFileTest, TheBuildsKpsasmFindsTheLibraryAndListsTheExpansions) {
  Write("app.kasm",
        ".include \"keplets.kasm\"\nmain:\n  kl_init\n  DIMINT n\n  DIMSTR s\n  LET n 7\n"
        "  zeros3 s n\n  HOLD\n");
  const testing::Outcome outcome =
      testing::RunCommand(std::string(KEPLETS_BINARY_DIR "/kpsasm --listing ") +
                          PathOf("app.kasm") + " -o " + PathOf("app.kps"));
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_NE(outcome.out.find("app.kasm:7          zeros3 s n\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("+     kl_digit s n 100\n"), std::string::npos) << outcome.out;
  EXPECT_TRUE(std::filesystem::exists(PathOf("app.kps")));
}

}  // namespace
}  // namespace keplets::kps
