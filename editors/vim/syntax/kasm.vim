" Vim syntax file for KPS assembly sources (.kasm), made by generators/make_editor_syntax from script/opcodes.h.
" Do not edit: change the table and build.
if exists("b:current_syntax")
  finish
endif

syntax case ignore
syntax match kasmInstruction /\(^\s*\([^ \t;"']\+:\s\+\)*\)\@<=\(JUMP\|HOLD\|PAUSE\|RUN\|KSET\|KOPEN\|TEXT\|SHAPE\|RGB\|PACE\|CNEW\|CSET\|INK\|CSETV\|DIMINT\|DIMSTR\|LET\|ADD\|SUB\|MUL\|DIV\|CAT\|KEYS\)\ze\(\s\|;\|$\)/
syntax match kasmOperandWord /\(\<\(SHAPE\|PACE\)\s\+\)\@<=\(fill\|box\|line\|burst\|end\)\>/
syntax match kasmOperandWord /\(\<CNEW\s\+\S\+\s\+\S\+\s\+\)\@<=\(timer\|button\|checkbox\|scrollbar\|progress\)\>/
syntax match kasmDirective /\.\(title\|author\|version\|format\|reserved\|bytes\|label\|include\|macro\|endm\|const\)\>/
syntax match kasmSystem /\<system\.[A-Za-z0-9_.]*/
syntax match kasmNumber /\(^\|\s\)\zs[-+]\=\d[0-9A-Fa-fxX.eE+-]*\ze\(\s\|;\|$\)/
syntax match kasmLabel /^\s*\([^ \t;"']\+:\s\+\)*[^ \t;"']\+:\ze\(\s\|;\|$\)/
syntax match kasmEscape /\\\(x\x\x\|[\\"'nrt0]\)/ contained
syntax region kasmString start=/"/ skip=/\\./ end=/"/ oneline contains=kasmEscape
syntax region kasmString start=/'/ skip=/\\./ end=/'/ oneline contains=kasmEscape
syntax match kasmRunOn /runs on/ contained
syntax match kasmComment /;.*$/ contains=kasmRunOn

highlight default link kasmInstruction Statement
highlight default link kasmOperandWord Constant
highlight default link kasmDirective PreProc
highlight default link kasmSystem Identifier
highlight default link kasmNumber Number
highlight default link kasmLabel Label
highlight default link kasmString String
highlight default link kasmEscape SpecialChar
highlight default link kasmRunOn Todo
highlight default link kasmComment Comment

let b:current_syntax = "kasm"
