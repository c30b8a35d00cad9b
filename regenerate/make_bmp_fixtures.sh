#!/bin/sh
# Makes the BMP files of tests/fixtures/bmp that the reader is tested on, one
# for each kind of file it accepts, and next to each file NAME.bmp the reading
# of it by ImageMagick as NAME.rgba: width x height pixels, top row first, four
# bytes each (red, green, blue, alpha).
#
# The pictures are small and of odd sizes so that row padding matters. Kinds
# that ImageMagick does not write (top-down rows, 16 bits without bit fields,
# bit fields after a 40-byte header, other header sizes) are made by patching
# the header of a file it did write; ImageMagick then reads the patched file
# for the reference. It cannot write 4-bit run-length files at all; the test
# builds those itself from the 4-bit files here.
#
# Needs ImageMagick 6 (convert, identify). Run from anywhere:
#   regenerate/make_bmp_fixtures.sh
set -eu

out=$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/bmp
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The source pictures, as plain PPM/PAM written here so that nothing depends
# on ImageMagick's drawing. 13 x 7 pixels.
# 91 different colours.
awk 'BEGIN { w = 13; h = 7; print "P3\n" w " " h "\n255"
  for (y = 0; y < h; y++) { for (x = 0; x < w; x++)
    printf "%d %d %d ", (x * 19 + y * 3) % 256, (y * 37 + x * 5) % 256, (x * y * 11 + 7) % 256
    print "" } }' > "$work/many.ppm"
# The same with an alpha channel.
awk 'BEGIN { w = 13; h = 7
  printf "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", w, h
  for (y = 0; y < h; y++) for (x = 0; x < w; x++)
    printf "%c%c%c%c", (x * 19 + y * 3) % 256, (y * 37 + x * 5) % 256, (x * y * 11 + 7) % 256,
      (x * 41 + y * 23) % 256 }' > "$work/alpha.pam"
# Two colours, neither black nor white.
awk 'BEGIN { w = 13; h = 7; print "P3\n" w " " h "\n255"
  for (y = 0; y < h; y++) { for (x = 0; x < w; x++)
    if ((x * x + y * 3) % 5 < 2) printf "200 30 90 "; else printf "20 220 140 "
    print "" } }' > "$work/two.ppm"
# Sixteen colours.
awk 'BEGIN { w = 13; h = 7; print "P3\n" w " " h "\n255"
  for (y = 0; y < h; y++) { for (x = 0; x < w; x++) { i = (x * 3 + y * 5 + x * y) % 16
    printf "%d %d %d ", (i * 53) % 256, (i * 97 + 40) % 256, 255 - i * 15 }
    print "" } }' > "$work/sixteen.ppm"
# 31 x 9 pixels of 40 colours, in runs of many lengths and stretches where
# every pixel differs, for the run-length files.
awk 'BEGIN { w = 31; h = 9; print "P3\n" w " " h "\n255"
  for (y = 0; y < h; y++) { for (x = 0; x < w; x++) {
    if (y % 3 == 0) i = (x * 7 + y) % 40
    else if (y % 3 == 1) i = int(x / (y + 2)) % 40
    else i = (x < 12) ? int(x / 5) : (x * 11 + y) % 40
    printf "%d %d %d ", (i * 29 + 10) % 256, (i * 71) % 256, (i * 13 + 100) % 256 }
    print "" } }' > "$work/runs.ppm"

# Writes the 32-bit little-endian value $3 at byte $2 of file $1.
put32() {
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($3 & 255)) $((($3 >> 8) & 255)) \
    $((($3 >> 16) & 255)) $((($3 >> 24) & 255)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
field32() {  # the 32-bit little-endian value at byte $2 of file $1
  od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '
}
field16() {
  od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '
}

# Checks a header field of a made file, so that a changed ImageMagick cannot
# silently make other kinds than the names say.
expect() {  # file, what, byte offset, size (2 or 4), expected value
  if [ "$4" = 2 ]; then v=$(field16 "$1" "$3"); else v=$(field32 "$1" "$3"); fi
  if [ "$v" != "$5" ]; then
    echo "$(basename "$1"): $2 is $v, expected $5" >&2
    exit 1
  fi
}
kind() {  # file, header size, bits per pixel, compression (none for the OS/2 header)
  expect "$1" "header size" 14 4 "$2"
  if [ "$2" = 12 ]; then
    expect "$1" "bits per pixel" 24 2 "$3"
  else
    expect "$1" "bits per pixel" 28 2 "$3"
    expect "$1" compression 30 4 "$4"
  fi
}

# Top-down: the picture upside down, with the height made negative.
make_top_down() {  # file
  h=$(field32 "$1" 22)
  put32 "$1" 22 $((4294967296 - h))
}

cd "$work"

convert two.ppm -type Palette -compress None BMP2:os2_1bit.bmp && kind os2_1bit.bmp 12 1
convert sixteen.ppm -type Palette -compress None BMP2:os2_4bit.bmp && kind os2_4bit.bmp 12 4
convert many.ppm -type Palette -compress None BMP2:os2_8bit.bmp && kind os2_8bit.bmp 12 8
convert many.ppm BMP2:os2_24bit.bmp && kind os2_24bit.bmp 12 24

convert two.ppm -type Palette -compress None BMP3:win_1bit.bmp && kind win_1bit.bmp 40 1 0
convert sixteen.ppm -type Palette -compress None BMP3:win_4bit.bmp && kind win_4bit.bmp 40 4 0
convert many.ppm -type Palette -compress None BMP3:win_8bit.bmp && kind win_8bit.bmp 40 8 0
convert many.ppm BMP3:win_24bit.bmp && kind win_24bit.bmp 40 24 0
convert runs.ppm -type Palette -compress RLE BMP3:win_rle8.bmp && kind win_rle8.bmp 40 8 1
# 32 bits without bit fields; the fourth byte of each pixel holds the alpha
# channel here, which the format reserves.
convert alpha.pam -define bmp3:alpha=true BMP3:win_32bit.bmp && kind win_32bit.bmp 40 32 0

# ImageMagick writes 16-bit files after a 40-byte header with the bit-fields
# compression but without the three masks, right at byte 54. As plain 16-bit
# files (compression none) they are 5-5-5 files; with the masks put in
# after the header they are proper bit-field files.
convert many.ppm -define bmp:subtype=RGB555 BMP3:win_16bit.bmp
put32 win_16bit.bmp 30 0 && kind win_16bit.bmp 40 16 0
convert many.ppm -define bmp:subtype=RGB565 BMP3:"$work/565.bmp"
{
  head -c 54 565.bmp
  printf '\000\370\000\000\340\007\000\000\037\000\000\000'
  tail -c +55 565.bmp
} > win_16bit_565_fields.bmp
put32 win_16bit_565_fields.bmp 2 $(($(field32 565.bmp 2) + 12))
put32 win_16bit_565_fields.bmp 10 66 && kind win_16bit_565_fields.bmp 40 16 3

convert sixteen.ppm -type Palette -compress None BMP:v5_4bit.bmp && kind v5_4bit.bmp 124 4 0
convert many.ppm -type Palette -compress None BMP:v5_8bit.bmp && kind v5_8bit.bmp 124 8 0
convert runs.ppm -type Palette -compress RLE BMP:v5_rle8.bmp && kind v5_rle8.bmp 124 8 1
convert many.ppm BMP:v5_24bit.bmp && kind v5_24bit.bmp 124 24 0
convert many.ppm -define bmp:subtype=RGB555 BMP:v5_16bit_555.bmp && kind v5_16bit_555.bmp 124 16 3
convert many.ppm -define bmp:subtype=RGB565 BMP:v5_16bit_565.bmp && kind v5_16bit_565.bmp 124 16 3
convert alpha.pam -define bmp:subtype=ARGB1555 BMP:v5_16bit_1555.bmp
kind v5_16bit_1555.bmp 124 16 3
convert alpha.pam BMP:v5_32bit_alpha.bmp && kind v5_32bit_alpha.bmp 124 32 3
# Bit fields without an alpha mask.
cp v5_32bit_alpha.bmp v5_32bit_fields.bmp
put32 v5_32bit_fields.bmp 66 0 && kind v5_32bit_fields.bmp 124 32 3

# Other header sizes: a version 5 file read with a shorter header, the rest of
# the header left as a gap before the pixels. At 52 bytes the alpha mask is
# not part of the header.
cp v5_32bit_alpha.bmp v4_32bit_alpha.bmp
put32 v4_32bit_alpha.bmp 14 108 && kind v4_32bit_alpha.bmp 108 32 3
cp v5_32bit_alpha.bmp v3_32bit_alpha.bmp
put32 v3_32bit_alpha.bmp 14 56 && kind v3_32bit_alpha.bmp 56 32 3
cp v5_32bit_alpha.bmp v2_32bit_fields.bmp
put32 v2_32bit_fields.bmp 14 52 && kind v2_32bit_fields.bmp 52 32 3
cp v5_24bit.bmp h16_24bit.bmp
put32 h16_24bit.bmp 14 16 && expect h16_24bit.bmp "header size" 14 4 16
cp v5_24bit.bmp h64_24bit.bmp
put32 h64_24bit.bmp 14 64 && kind h64_24bit.bmp 64 24 0

convert many.ppm -flip BMP3:top_down_24bit.bmp && make_top_down top_down_24bit.bmp
convert many.ppm -flip -type Palette -compress None BMP3:top_down_8bit.bmp && make_top_down top_down_8bit.bmp
convert two.ppm -flip -type Palette -compress None BMP3:top_down_1bit.bmp && make_top_down top_down_1bit.bmp
convert alpha.pam -flip BMP:top_down_32bit_alpha.bmp && make_top_down top_down_32bit_alpha.bmp

rm -f "$out"/*.bmp "$out"/*.rgba
for f in *.bmp; do
  [ "$f" = 565.bmp ] && continue
  size=$(identify -format '%wx%h' "$f")
  convert "$f" -depth 8 rgba:"$out/${f%.bmp}.rgba"
  cp "$f" "$out/$f"
  echo "$f $size"
done
