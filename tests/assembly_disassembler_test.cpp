#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assembly/assembler.h"
#include "assembly/disassembler.h"
#include "script/kps_file.h"
#include "script/opcodes.h"
#include "script/programs.h"
#include "tests/support/shipped_sources.h"
#include "tests/support/test_system.h"

namespace keplets::kps {
namespace {

using namespace std::string_literals;

// The length goes into one byte, so the text may be at most 255 bytes long; a longer one would get
// a wrapped length.
std::string Prefixed(std::string_view text) { return char(text.size()) + std::string(text); }

std::string Messages(const Assembly& assembly) {
  std::string text;
  for (const auto& diagnostic : assembly.diagnostics)
    text += FormatDiagnostic("dis.kasm", diagnostic) + "\n";
  return text;
}

// Disassembles the bytes and assembles the listing again; the bytes must
// come back unchanged. The one fault such a file may have is its version
// byte, which the listing says with .format.
void ExpectRoundTrip(const std::string& bytes) {
  Disassembly disassembly = Disassemble(bytes);
  // An ASSERT in this helper ends the helper alone, not the test that called it. Callers with a
  // loop must look at the failure state themselves.
  for (const auto& error : disassembly.errors)
    ASSERT_NE(error.find("the version byte is"), std::string::npos) << error;
  Assembly again = Assemble(disassembly.source);
  // Success is checked before the bytes, because a failed assembly has empty bytes and the
  // comparison would then hide the real message.
  ASSERT_TRUE(again.Succeeded()) << Messages(again) << disassembly.source;
  EXPECT_EQ(again.bytes, bytes) << disassembly.source;
}

TEST(KpsDisassemblerTest, RoundTripsEveryApp) {
  int apps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KEPLETS_SOURCE_DIR "/apps")) {
    if (entry.path().extension() != ".kasm") continue;
    SCOPED_TRACE(entry.path().string());
    ++apps;
    Assembly assembly = testing::AssembleShipped(entry.path());
    ASSERT_TRUE(assembly.Succeeded()) << Messages(assembly);
    EXPECT_TRUE(assembly.diagnostics.empty()) << Messages(assembly);
    ExpectRoundTrip(assembly.bytes);
    EXPECT_TRUE(Disassemble(assembly.bytes).warnings.empty());
    // Cut off anywhere, the file is read as far as it goes, and what reads as
    // well formed comes back byte for byte: every cut in the header and the
    // labels, every seventh one in the code.
    testing::TestSystem test;
    AddProgram(test.system, "app.kps");
    ASSERT_FALSE(ParseProgram(test.system, assembly.bytes, 0));
    const std::size_t codeStart =
        assembly.bytes.size() - test.system.programs.entries[0].code.size();
    for (std::size_t length = 0; length < assembly.bytes.size(); ++length) {
      if (length > codeStart && length % 7 != 0) continue;
      const std::string cut = assembly.bytes.substr(0, length);
      Disassembly disassembly = Disassemble(cut);
      if (!disassembly.WellFormed()) continue;
      ASSERT_EQ(Assemble(disassembly.source).bytes, cut) << length << " bytes\n"
                                                         << disassembly.source;
    }
  }
  EXPECT_GT(apps, 0);
}

TEST(KpsDisassemblerTest, RoundTripsEveryInstructionOfTheTable) {
  // Several spellings of each operand kind, taken in turn.
  auto spellings = [](OperandKind kind, Op op) -> std::vector<std::string> {
    switch (kind) {
      case OperandKind::Label:
        return {"main", "\"odd label\"", "Ok_Click()"};
      case OperandKind::Var:
        return {"v", "'two words'", "\"\""};
      case OperandKind::Num:
        return {"-5", "x", "05"};
      case OperandKind::Txt:
        return {"\"a b\"", "name", "'\"'", "''", "\"\""};
      case OperandKind::Lit:
        return {"'x;y'", "System.OS.Mouse.X", "\"\\\"q\\\"\""};
      case OperandKind::Keplet:
        return {"Main", "\"My Window\""};
      case OperandKind::Mode:
        // The named modes depend on the instruction, so SHAPE has its own list. The quoted zero
        // byte stands for a mode that has neither a name nor a printable character.
        if (op == Op::Shape) return {"fill", "box", "line", "Q", "'\\x00'"};
        return {"burst", "end", "A", "\" \""};
      case OperandKind::Kind:
        return {"timer", "button", "checkbox", "scrollbar", "progress", "77"};
    }
    // Each operand kind needs a case above: an empty list would leave the remainder below without
    // a valid divisor.
    return {};
  };
  std::string source = "main:\n";
  // Six rounds, because the longest list, the one for Kind, has six spellings. Shorter lists start
  // over, so a number operand shows each of its three spellings twice.
  for (int variant = 0; variant < 6; ++variant) {
    for (const auto& info : kOpcodes) {
      source += "  " + std::string(info.mnemonic);
      for (std::size_t i = 0; i < info.operandCount; ++i) {
        auto choices = spellings(info.operands[i], info.op);
        // Operands of the same kind in one instruction get the same spelling. In round 1, for
        // example, ADD becomes ADD 'two words' x x.
        source += ' ' + choices[std::size_t(variant) % choices.size()];
      }
      source += '\n';
    }
  }
  Assembly assembly = Assemble(source);
  ASSERT_TRUE(assembly.Succeeded()) << Messages(assembly);
  ExpectRoundTrip(assembly.bytes);
  // The round trip would also succeed if an instruction were listed as raw bytes, so the mnemonics
  // are looked for as well. The blank or newline after the name keeps CSET from being found in
  // CSETV.
  const std::string listing = Disassemble(assembly.bytes).source;
  for (const auto& info : kOpcodes)
    EXPECT_NE(
        listing.find("    " + std::string(info.mnemonic) + (info.operandCount > 0 ? ' ' : '\n')),
        std::string::npos)
        << info.mnemonic;
}

TEST(KpsDisassemblerTest, ListsInstructionsWithTheirLabelsWhereTheyFall) {
  Assembly assembly = Assemble(
      ".title \"Demo\"\n"
      "main:\n"
      "  DIMINT n\n"
      "loop: ADD n n 1\n"
      "  CAT s \"n = \" n\n"
      "  SHAPE box win a b c d\n"
      "  CNEW Main Ok button\n"
      "  JUMP loop\n"
      "done:\n");
  ASSERT_TRUE(assembly.Succeeded()) << Messages(assembly);
  // Labels at the start of an instruction or at the end of the code become plain label lines with
  // a blank line before them. The three header texts are listed even when empty, while the default
  // version and reserved bytes are left out.
  EXPECT_EQ(Disassemble(assembly.bytes).source,
            ".title \"Demo\"\n"
            ".author \"\"\n"
            ".version \"\"\n"
            "\n"
            "main:\n"
            "    DIMINT n\n"
            "\n"
            "loop:\n"
            "    ADD n n 1\n"
            "    CAT s \"n = \" n\n"
            "    SHAPE box win a b c d\n"
            "    CNEW Main Ok button\n"
            "    JUMP loop\n"
            "\n"
            "done:\n");
  DisassemblyOptions options;
  options.showAddresses = true;
  // The instruction takes 13 characters and is filled up to 40 before the address comment. The
  // address is 5 because DIMINT n fills the first four bytes.
  EXPECT_NE(Disassemble(assembly.bytes, options)
                .source.find("    ADD n n 1" + std::string(27, ' ') + " ; 5\n"),
            std::string::npos);
}

// Leaves the header fields at KpsFile's defaults, so a test sets just the parts it is about.
KpsFile WithCode(std::string code, std::vector<KpsLabelRecord> labels) {
  KpsFile file;
  file.code = std::move(code);
  file.labels = std::move(labels);
  return file;
}

// Gives count successive byte values from the first one on. One text holds at most 255 bytes, so
// covering all 256 values takes two calls: (0, 255) gives 0 to 254 and (1, 255) gives 1 to 255.
std::string AllBytes(int from, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += char(from + i);
  return bytes;
}

const std::string kJumpMain = "aa\x04main";  // 7 bytes
const std::string kHold = "ab";

struct TrickyFile {
  // Names the case in the failure trace.
  std::string what;
  KpsFile file;
  // An empty string is found in every listing, so such a case tests the round trip alone.
  std::string shown;  // a part of the listing, or empty
};

std::vector<TrickyFile> TrickyFiles() {
  std::vector<TrickyFile> files;
  files.push_back({"the smallest file", WithCode("ab", {}), "    HOLD\n"});
  // A plain label may not repeat an earlier name, whatever its letter case, so the listing has to
  // fall back to .label for the repeats.
  files.push_back({"repeated names",
                   WithCode(kHold + kHold, {{"main", "1"}, {"MAIN", "3"}, {"main", "1"}}),
                   ".label MAIN 3  ; repeats the name"});
  // The JUMP fills addresses 1 to 7, and 3 is its length byte. The label is still shown as a plain
  // one at that place, so the bytes around it cannot be listed as one JUMP.
  files.push_back({"a label inside an instruction",
                   WithCode(kJumpMain + kHold, {{"main", "1"}, {"x", "3"}}), "x:\n"});
  // The code is two bytes long, so address 3 is just past it and can still be marked by a label on
  // the last line. Addresses 0 and 99 have no place in the listing.
  files.push_back({"addresses outside the code and at its end",
                   WithCode(kHold, {{"far", "99"}, {"zero", "0"}, {"end", "3"}}), "end:\n"});
  // A plain label gets its address written in plain decimal, so texts such as 012, " 3" or an
  // empty one would come back changed; .label keeps them as they are.
  files.push_back({"address texts that are not plain decimal",
                   WithCode(kHold + kHold, {{"a", "012"},
                                            {"b", "&H1F"},
                                            {"c", " 3"},
                                            {"d", ""},
                                            {"e", "abc"},
                                            {"f", "+3"},
                                            {"g", "99999999999"}}),
                   ".label a 012  ; address text not in plain decimal\n"});
  // Records keep their order in the file, but plain labels are recorded in the order they are met.
  // With b at 5 coming first, a at 1 cannot be a plain label without changing the order.
  files.push_back({"labels out of address order",
                   WithCode(kHold + kHold + kHold, {{"b", "5"}, {"a", "1"}, {"c", "3"}}),
                   ".label a 1  ; out of address order\n"});
  KpsFile header = WithCode(kHold, {{"main", "1"}});
  // The one fault ExpectRoundTrip puts up with, so this file still goes through the full
  // comparison.
  header.version = 2;
  header.reserved = {1, 2, 255};
  // Quotes and backslashes, control and non-ASCII bytes, and a text of the greatest length, one
  // for each header field.
  header.headers = {"say \"hi\"\\", "\n\t\r\0\x7f\xff"s, std::string(255, 'h')};
  files.push_back({"a header with odd bytes", header, ".reserved 1 2 255\n"});
  // The label later points at 5, the start of the upper-case AA: zz takes 1 and 2, and the HOLD
  // takes 3 and 4.
  files.push_back({"code that is not all instructions",
                   WithCode("zz" + kHold + "AA\x04main" + kHold, {{"main", "1"}, {"later", "5"}}),
                   "opcode \"zz\" is none of the instructions"});
  // HOLD assembles to the lower-case "ab", so listing this opcode as an ordinary HOLD would change
  // its first byte.
  files.push_back({"an upper-case opcode", WithCode("Ab" + kHold, {}), "HOLD written with"});
  // The second operand of the ADD says five bytes, but two are left.
  files.push_back({"a cut-off last instruction",
                   WithCode("db\x01x\x05"
                            "ab",
                            {}),
                   "cut off"});
  files.push_back({"a lone last byte", WithCode(kHold + "a", {}), "one byte left"});
  files.push_back({"a long stretch of data", WithCode("zz" + AllBytes(0, 100), {}), ""});
  // The CAT operands try quote marks at one end, at both ends and in the middle. The double-quoted
  // form stores its marks, so an operand such as "ab without a closing mark has to be written
  // another way, in single quotes for example.
  files.push_back({"operands of every byte",
                   WithCode("da\x01v"s + Prefixed(AllBytes(0, 255)) + "df\x01v"s +
                                Prefixed(AllBytes(1, 255)) + Prefixed("") + "df\x01v" +
                                Prefixed("\"") + Prefixed("\"ab") + "df\x01v" + Prefixed("ab\"") +
                                Prefixed("\"\"") + "df\x01v" + Prefixed("\"a\"b\"") + Prefixed(""),
                            {}),
                   ""});
  // The letters with a named mode appear in both cases, because beA is a different instruction
  // from bea and may not be listed as fill.
  std::string modes;
  for (char mode : "aAbBlL \"';\\e\x7f"s) modes += "be"s + mode + "\x01w\x01x\x01y\x01z\x01q";
  for (char mode : "aAeE\n"s) modes += "bh"s + mode;
  files.push_back({"every spelling of a mode", WithCode(modes, {}), "    PACE burst\n"});
  std::string kinds;
  // Covers the full range of the kind byte. Kinds with a name are listed by it, and the others
  // must come back as numbers.
  for (int kind = 0; kind < 256; ++kind)
    kinds +=
        "bi\x01M\x01"
        "c"s +
        char(kind);
  files.push_back({"every kind", WithCode(kinds, {}), "    CNEW M c progress\n"});
  // Unquoted, several of these names would be read as something else: .title as a directive, x;y
  // as a name with a comment behind it. All stand at address 1, so their order must survive too.
  files.push_back({"odd label names",
                   WithCode(kHold, {{"", "1"},
                                    {"a b", "1"},
                                    {"x;y", "1"},
                                    {"\"q\"", "1"},
                                    {"colon:", "1"},
                                    {"\xff\x01", "1"},
                                    {std::string(255, 'n'), "1"},
                                    {".title", "1"},
                                    {"OkButton_Click()", "1"}}),
                   "OkButton_Click():\n"});
  std::vector<KpsLabelRecord> many;
  // The names differ, so this tests the largest label count and not the handling of repeats.
  for (int i = 0; i < 255; ++i) many.push_back({"l" + std::to_string(i), "1"});
  files.push_back({"255 labels", WithCode(kHold, many), ""});
  return files;
}

TEST(KpsDisassemblerTest, RoundTripsTrickyFilesByteForByte) {
  for (const auto& [what, file, shown] : TrickyFiles()) {
    SCOPED_TRACE(what);
    ExpectRoundTrip(WriteKpsFile(file));
    EXPECT_NE(Disassemble(WriteKpsFile(file)).source.find(shown), std::string::npos)
        << Disassemble(WriteKpsFile(file)).source;
  }
}

TEST(KpsDisassemblerTest, ReportsAnotherVersionAndWarnsAboutCutOffCode) {
  // The HOLD takes addresses 1 and 2, so the ADD starts at 3 and breaks off after its first
  // operand.
  KpsFile file = WithCode(kHold + "db\x01x", {{"main", "1"}});
  file.version = 7;
  Disassembly disassembly = Disassemble(WriteKpsFile(file));
  EXPECT_FALSE(disassembly.WellFormed());
  ASSERT_EQ(disassembly.errors.size(), 1u);
  EXPECT_EQ(disassembly.errors[0],
            "at offset 4: the version byte is 7, not 1: the loader reports a fault but runs the "
            "program");
  // Code that is cut off gives a warning and not an error. The file counts as not well formed
  // because of its version byte.
  ASSERT_EQ(disassembly.warnings.size(), 1u);
  EXPECT_EQ(disassembly.warnings[0], "the code ends in the middle of the ADD at address 3");
  EXPECT_NE(disassembly.source.find(".format 7\n"), std::string::npos);
}

// A random but well-formed file: labels with clashing names and all kinds of
// address texts, code mixing instructions with random operand bytes,
// upper-case opcodes and raw bytes.
KpsFile RandomFile(std::mt19937& random) {
  // Gives 0 to n - 1, and n must be above zero. The plain remainder makes a seed produce the same
  // numbers with any standard library, which uniform_int_distribution does not promise.
  auto below = [&](int n) { return int(random() % unsigned(n)); };
  auto randomText = [&](int maxLength) {
    // About half the characters come from this set of quotes, separators and blanks, because
    // evenly spread bytes would seldom hit the cases where a listing needs quoting.
    static const std::string kTricky = "\"'\\; :\t\nAa";
    std::string text;
    for (int i = below(maxLength + 1); i > 0; --i)
      text += below(2) ? kTricky[std::size_t(below(int(kTricky.size())))] : char(below(256));
    return text;
  };
  KpsFile file;
  if (below(8) == 0) file.version = std::uint8_t(below(256));
  if (below(4) == 0) file.reserved = {std::uint8_t(below(256)), 0, std::uint8_t(below(256))};
  for (auto& header : file.headers) header = randomText(8);
  for (int piece = below(10); piece > 0; --piece) {
    const auto& info = kOpcodes[std::size_t(below(int(kOpcodes.size())))];
    // One piece in eight starts with raw bytes and one with an upper-case first letter; the other
    // six get a proper opcode. Operands follow in each case, so stray bytes are also met next to
    // well-formed texts.
    switch (below(8)) {
      case 0:
        file.code += randomText(4);
        break;
      case 1:
        // Subtracting 32 turns a lower-case ASCII letter into its capital.
        file.code += char(info.bytes[0] - 32) + std::string(1, info.bytes[1]);
        break;
      default:
        file.code += std::string(info.bytes, 2);
        break;
    }
    for (std::size_t i = 0; i < info.operandCount; ++i) {
      if (info.operands[i] == OperandKind::Mode || info.operands[i] == OperandKind::Kind) {
        // Modes and kinds are a single byte without a length in front.
        file.code += char(below(256));
      } else if (below(3) == 0) {
        file.code += Prefixed("\"" + randomText(5) + "\"");
      } else {
        file.code += Prefixed(randomText(6));
      }
    }
  }
  // Sometimes cuts the code to a shorter length, down to nothing, which leaves broken instructions
  // at the end. The test for empty code must come first, since below(0) would divide by zero.
  if (below(4) == 0 && !file.code.empty())
    file.code.resize(std::size_t(below(int(file.code.size()))));
  static const std::string kNames[] = {"main", "MAIN", "a", "A", "a b", "", ":", "x_Click()"};
  for (int i = below(6); i > 0; --i) {
    std::string name = kNames[std::size_t(below(8))];
    // Numeric addresses run from 0 to two past the code size. With two bytes of code that is 0 to
    // 4, where 3 is the end of the code and 0 and 4 lie outside. The other addresses are arbitrary
    // text.
    std::string address =
        below(4) == 0 ? randomText(3) : std::to_string(below(int(file.code.size()) + 3));
    file.labels.push_back({name, address});
  }
  // The loader wants code after the last label record, two bytes when that
  // record's address text is empty or there is no record.
  const bool emptyLast = file.labels.empty() || file.labels.back().address.empty();
  while (file.code.size() < (emptyLast ? 2u : 1u)) file.code += "ab";
  return file;
}

TEST(KpsDisassemblerTest, RoundTripsRandomFiles) {
  // A fixed seed, so the number in the trace leads to the same file on the next run.
  std::mt19937 random(20240611);
  for (int i = 0; i < 2000; ++i) {
    KpsFile file = RandomFile(random);
    SCOPED_TRACE("file " + std::to_string(i));
    ExpectRoundTrip(WriteKpsFile(file));
    // Stops at the first bad file; otherwise one fault could fill the output with up to 2000
    // listings.
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(KpsDisassemblerTest, JudgesFilesWellFormedExactlyWhenTheLoaderReadsThemWithoutFault) {
  testing::TestSystem test;
  KpsFile file = WithCode(kHold + kJumpMain, {{"main", "1"}, {"Ok_Click()", "3"}});
  file.headers = {"T", "A", "V"};
  std::string whole = WriteKpsFile(file);
  std::string badMagic = "KPX2" + whole.substr(4);
  std::string badVersion = whole;
  badVersion[4] = '\x02';
  std::vector<std::string> cases = {badMagic, badVersion};
  // Takes in the empty file and the whole one, so the list holds good and bad files and neither
  // side could pass by giving one answer throughout.
  for (std::size_t length = 0; length <= whole.size(); ++length)
    cases.push_back(whole.substr(0, length));
  for (const auto& bytes : cases) {
    SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
    AddProgram(test.system, "t.kps");
    // A new entry is added for each case and is the one with the highest index, so earlier loads
    // do not get in the way.
    const bool fault = ParseProgram(test.system, bytes, test.system.programs.HighestIndex());
    EXPECT_EQ(Disassemble(bytes).WellFormed(), !fault);
  }
}

struct BrokenFile {
  std::string bytes;
  // Compared as a prefix, so an entry may leave out the end of a long message.
  std::string error;   // the first error reported
  std::string listed;  // a part of the listing of what was read
};

TEST(KpsDisassemblerTest, SaysWhatItFoundInFilesThatAreNotWellFormed) {
  // These eight bytes are the magic, the version and the reserved field, so the first header text
  // starts at offset 8.
  const std::string fixed = "KPS1\x01\0\0\0"s;
  // The offsets follow from the sizes. In the last entry the three empty header texts take 8 to
  // 10, the count is at 11, main with its length takes 12 to 16 and its address 17 and 18, so the
  // second name starts at 19. The entry with the wrong magic shows that reading goes on after that
  // error, since its HOLD is still listed.
  const BrokenFile kFiles[] = {
      {"", "the file is 0 bytes long, too short for the magic and the version byte", ""},
      {"KPS1", "the file is 4 bytes long", ""},
      {"KPX1\x01\0\0\0\0\0\0\0ab"s, "at offset 0: the file begins with \"KPX1\", not \"KPS1\"",
       "    HOLD\n"},
      {"KPS1\x01\0\0"s,
       "at offset 5: the reserved field is cut off: 2 bytes remain where at least 4 are needed",
       ""},
      {fixed + "\x05"
               "abc",
       "at offset 8: header field 1 (.title) says 5 bytes, but only 3 follow", ""},
      {fixed + "\x03"
               "abc",
       "at offset 8: header field 1 (.title) says 3 bytes, but nothing follows", ""},
      {fixed + "\x01T\0"s,
       "at offset 10: header field 2 (.author) is cut off: 1 byte remains where at least 3",
       ".title \"T\"\n"},
      {fixed + "\x01T\0\0\0\x02"s,
       "at offset 12: the label count is cut off: 2 bytes remain where at least 3",
       ".version \"\"\n"},
      {fixed + "\0\0\0\x02\x04main\x01"
               "1\x09"
               "cut"s,
       "at offset 19: the name of label 2 of 2 says 9 bytes, but only 3 follow",
       ".label main 1\n; reading stops here"},
  };
  for (const auto& [bytes, error, listed] : kFiles) {
    SCOPED_TRACE(error);
    Disassembly disassembly = Disassemble(bytes);
    ASSERT_FALSE(disassembly.WellFormed());
    EXPECT_EQ(disassembly.errors[0].substr(0, error.size()), error);
    // What was read before the fault must still be in the listing, such as the title when the
    // author field is cut off.
    EXPECT_NE(disassembly.source.find(listed), std::string::npos) << disassembly.source;
  }
}

}  // namespace
}  // namespace keplets::kps
