// Syntax highlighting of KPS sources for editors, made from the opcode table
// and the source language's words so that it cannot drift from them: a Vim
// syntax file and a TextMate grammar (for VS Code and the editors that read
// TextMate grammars), and the stream grammar of the page's editor (a
// CodeMirror mode). The build writes all three; the copies in editors/ must
// equal them (tools_kps_editor_syntax_test).
#pragma once

#include <string>

namespace keplets::kps {

std::string VimSyntax();
std::string TextMateGrammar();
std::string CodeMirrorMode();

}  // namespace keplets::kps
