# The 8 x 8 font table, generated from the system's console fonts: a code page
# 865 font, with the three glyphs in which it differs from code page 437 taken
# from a code page 850 font.
set(KEPLETS_CONSOLE_FONTS_DIR /usr/share/consolefonts)
set(KEPLETS_FONT_BASE ${KEPLETS_CONSOLE_FONTS_DIR}/cp865-8x8.psf.gz)
set(KEPLETS_FONT_EXTRA ${KEPLETS_CONSOLE_FONTS_DIR}/cp850-8x8.psf.gz)
foreach(font_file ${KEPLETS_FONT_BASE} ${KEPLETS_FONT_EXTRA})
  if(NOT EXISTS ${font_file})
    message(FATAL_ERROR
      "The 8 x 8 font is made from ${font_file}, which is missing. "
      "Install the Debian package console-data (dev/install-deps.sh does).")
  endif()
endforeach()
find_program(KEPLETS_GZIP gzip)
if(NOT KEPLETS_GZIP)
  message(FATAL_ERROR "gzip is needed to unpack the console fonts for the 8 x 8 font.")
endif()

set(KEPLETS_FONT_BASE_PSF ${KEPLETS_GENERATED_DIR}/cp865-8x8.psf)
set(KEPLETS_FONT_EXTRA_PSF ${KEPLETS_GENERATED_DIR}/cp850-8x8.psf)
set(KEPLETS_FONT_TABLE ${KEPLETS_GENERATED_DIR}/font_table.cpp)
file(MAKE_DIRECTORY ${KEPLETS_GENERATED_DIR})

add_custom_command(
  OUTPUT ${KEPLETS_FONT_BASE_PSF}
  COMMAND ${KEPLETS_GZIP} -dc ${KEPLETS_FONT_BASE} > ${KEPLETS_FONT_BASE_PSF}
  DEPENDS ${KEPLETS_FONT_BASE}
  COMMENT "Unpacking cp865-8x8.psf.gz"
  VERBATIM)
add_custom_command(
  OUTPUT ${KEPLETS_FONT_EXTRA_PSF}
  COMMAND ${KEPLETS_GZIP} -dc ${KEPLETS_FONT_EXTRA} > ${KEPLETS_FONT_EXTRA_PSF}
  DEPENDS ${KEPLETS_FONT_EXTRA}
  COMMENT "Unpacking cp850-8x8.psf.gz"
  VERBATIM)

add_executable(make_font ${CMAKE_SOURCE_DIR}/generators/make_font.cpp)

add_custom_command(
  OUTPUT ${KEPLETS_FONT_TABLE}
  COMMAND make_font ${KEPLETS_FONT_BASE_PSF} ${KEPLETS_FONT_EXTRA_PSF} ${KEPLETS_FONT_TABLE}
  DEPENDS make_font ${KEPLETS_FONT_BASE_PSF} ${KEPLETS_FONT_EXTRA_PSF}
  COMMENT "Generating the 8 x 8 font table"
  VERBATIM)

target_sources(keplets_core PRIVATE ${KEPLETS_FONT_TABLE})
