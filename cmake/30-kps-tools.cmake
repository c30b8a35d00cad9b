# The app authors' tools: the KPS assembler and disassembler and their shared
# library of the assembly language (also used by the tests), with the
# assembler's warnings and the editors' highlighting.
add_library(kps_tools STATIC
  ${CMAKE_SOURCE_DIR}/assembly/syntax.cpp
  ${CMAKE_SOURCE_DIR}/assembly/assembler.cpp
  ${CMAKE_SOURCE_DIR}/assembly/disassembler.cpp
  ${CMAKE_SOURCE_DIR}/assembly/warnings.cpp
  ${CMAKE_SOURCE_DIR}/assembly/editor_syntax.cpp)
# Of the system only the opcode table's header is needed, not its library;
# the base layer is shared (the warnings read number literals by its rules).
target_include_directories(kps_tools PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kps_tools PUBLIC keplets_base)

add_executable(kpsasm ${CMAKE_SOURCE_DIR}/tools/kpsasm.cpp)
target_link_libraries(kpsasm PRIVATE kps_tools keplets_cli)

add_executable(kpsdis ${CMAKE_SOURCE_DIR}/tools/kpsdis.cpp)
target_link_libraries(kpsdis PRIVATE kps_tools keplets_cli)

# Assembles SOURCE (a .kasm file) into OUTPUT with warnings as errors, as the
# build does for every source it ships: the apps and the guide's examples.
function(keplets_assemble source output)
  get_filename_component(folder ${output} DIRECTORY)
  file(RELATIVE_PATH shown ${CMAKE_BINARY_DIR} ${output})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND kpsasm -Werror ${source} -o ${output}
    DEPENDS kpsasm ${source}
    COMMENT "Assembling ${shown}"
    VERBATIM)
endfunction()

# The editors' highlighting of KPS sources, made from the opcode table into
# the build folder; `ninja update_editor_syntax` writes it over editors/,
# and a test checks that editors/ holds what the table gives.
add_executable(make_editor_syntax ${CMAKE_SOURCE_DIR}/generators/make_editor_syntax.cpp)
target_link_libraries(make_editor_syntax PRIVATE kps_tools)
set(KEPLETS_EDITOR_FILES
  ${CMAKE_BINARY_DIR}/editors/vim/syntax/kasm.vim
  ${CMAKE_BINARY_DIR}/editors/vscode/syntaxes/kasm.tmLanguage.json
  ${CMAKE_BINARY_DIR}/editors/codemirror/kasm.mjs)
add_custom_command(
  OUTPUT ${KEPLETS_EDITOR_FILES}
  COMMAND make_editor_syntax ${CMAKE_BINARY_DIR}/editors
  DEPENDS make_editor_syntax
  COMMENT "Making the editors' highlighting of KPS sources"
  VERBATIM)
add_custom_target(editor_syntax ALL DEPENDS ${KEPLETS_EDITOR_FILES})
add_custom_target(update_editor_syntax
  COMMAND make_editor_syntax ${CMAKE_SOURCE_DIR}/editors
  DEPENDS make_editor_syntax
  COMMENT "Writing editors/ afresh from the opcode table"
  VERBATIM)
