#!/bin/sh
# Makes the two panic pictures of kernel/panic_pictures.cpp: each a version 2
# QR code (25 x 25 modules, error correction M) turned into 13 rows of 25 code
# page 437 characters, each character two stacked modules.
#
# The panic screen prints the picture bright white on black inside a frame of
# full blocks, so a light module is a white half cell and a dark module a black
# one; the frame is the light quiet zone. The 26th pixel row, below the code,
# is light and continues the quiet zone down to the frame's bottom edge.
#
# Prints the C++ string literals to paste into kernel/panic_pictures.cpp.
# Needs qrencode.
set -eu

picture() {
  code=$1
  text=$2
  echo "// Code $code: a QR code of \"$text\"."
  # qrencode -t ASCII draws each module as two characters: "##" dark, "  " light.
  qrencode -v 2 -l M -m 0 -t ASCII "$text" | awk -v code="$code" '
    {
      if (length($0) != 50) { print "unexpected QR code size" > "/dev/stderr"; exit 1 }
      for (x = 0; x < 25; ++x) dark[NR - 1, x] = substr($0, 2 * x + 1, 1) == "#"
      rows = NR
    }
    END {
      if (rows != 25) { print "unexpected QR code size" > "/dev/stderr"; exit 1 }
      for (x = 0; x < 25; ++x) dark[25, x] = 0
      for (y = 0; y < 26; y += 2) {
        line = ""
        for (x = 0; x < 25; ++x) {
          top = !dark[y, x]
          bottom = !dark[y + 1, x]
          if (top && bottom) line = line "\\xDB"
          else if (top) line = line "\\xDF"
          else if (bottom) line = line "\\xDC"
          else line = line " "
        }
        print "    \"" line "\""
      }
    }'
}

picture 1 "DOS KEPLETS PANIC 1: NO DISPLAY MODE"
picture 2 "DOS KEPLETS PANIC 2: ESCAPE PRESSED"
