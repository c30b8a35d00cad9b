// The editors' highlighting in editors/ is what the opcode table gives: a
// change of the table without `ninja update_editor_syntax` fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "assembly/editor_syntax.h"
#include "base/text.h"
#include "script/opcodes.h"

namespace keplets::kps {
namespace {

std::string ReadSourceFile(const std::string& path) {
  std::ifstream in(std::string(KEPLETS_SOURCE_DIR) + "/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EditorSyntax, CheckedInFilesAreWhatTheTableGives) {
  const struct {
    const char* path;
    std::string made;
  } files[] = {
      {"editors/vim/syntax/kasm.vim", VimSyntax()},
      {"editors/vscode/syntaxes/kasm.tmLanguage.json", TextMateGrammar()},
      {"editors/codemirror/kasm.mjs", CodeMirrorMode()},
  };
  for (const auto& file : files) {
    EXPECT_EQ(ReadSourceFile(file.path), file.made)
        << file.path << " differs from what the opcode table gives; run ninja update_editor_syntax";
    for (const auto& info : kOpcodes)
      EXPECT_NE(LowerCase(file.made).find(LowerCase(info.mnemonic)), std::string::npos)
          << info.mnemonic;
  }
}

}  // namespace
}  // namespace keplets::kps
