// make_editor_syntax: writes the Vim syntax file and the TextMate grammar of
// KPS sources and the page editor's grammar into a folder, as editors/
// holds them: FOLDER/vim/syntax/kasm.vim,
// FOLDER/vscode/syntaxes/kasm.tmLanguage.json and FOLDER/codemirror/kasm.mjs
#include <filesystem>
#include <iostream>
#include <string>

#include "assembly/editor_syntax.h"
#include "base/files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_editor_syntax FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::pair<std::filesystem::path, std::string> files[] = {
      {folder / "vim" / "syntax" / "kasm.vim", keplets::kps::VimSyntax()},
      {folder / "vscode" / "syntaxes" / "kasm.tmLanguage.json", keplets::kps::TextMateGrammar()},
      {folder / "codemirror" / "kasm.mjs", keplets::kps::CodeMirrorMode()},
  };
  for (const auto& [path, text] : files) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::string failure;
    if (!keplets::WriteWholeFile(path.string(), text, failure)) {
      std::cerr << "make_editor_syntax: cannot write " << path.string() << ": " << failure << "\n";
      return 1;
    }
  }
  return 0;
}
