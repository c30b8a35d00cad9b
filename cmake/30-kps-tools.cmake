# The app authors' tools: the KPS assembler and disassembler, their shared
# library (also used by the tests), and the apps, assembled into the
# ready-to-run folder as part of the default build.
add_library(kps_tools STATIC
  ${CMAKE_SOURCE_DIR}/tools/kps/syntax.cpp
  ${CMAKE_SOURCE_DIR}/tools/kps/assembler.cpp
  ${CMAKE_SOURCE_DIR}/tools/kps/disassembler.cpp
  ${CMAKE_SOURCE_DIR}/tools/kps/files.cpp
  ${CMAKE_SOURCE_DIR}/tools/kps/warnings.cpp
  ${CMAKE_SOURCE_DIR}/tools/kps/editor_syntax.cpp)
# The opcode table and, for the warnings, the system's own reading of number
# literals.
target_include_directories(kps_tools PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kps_tools PUBLIC keplets_core)

add_executable(kpsasm ${CMAKE_SOURCE_DIR}/tools/kpsasm.cpp)
target_link_libraries(kpsasm PRIVATE kps_tools)

add_executable(kpsdis ${CMAKE_SOURCE_DIR}/tools/kpsdis.cpp)
target_link_libraries(kpsdis PRIVATE kps_tools)

# The editors' highlighting of KPS sources, made from the opcode table into
# the build folder; `ninja update_editor_syntax` copies it over editors/,
# and a test checks that editors/ holds what the table gives.
add_executable(make_editor_syntax ${CMAKE_SOURCE_DIR}/tools/make_editor_syntax.cpp)
target_link_libraries(make_editor_syntax PRIVATE kps_tools)
set(KEPLETS_EDITOR_FILES
  ${CMAKE_BINARY_DIR}/editors/vim/syntax/kasm.vim
  ${CMAKE_BINARY_DIR}/editors/vscode/syntaxes/kasm.tmLanguage.json)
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

set(KEPLETS_RUN_DIR ${CMAKE_BINARY_DIR}/run)

# Assembles SOURCE (a .kasm file) into run/apps/NAME.kps.
function(keplets_add_app name source)
  set(output ${KEPLETS_RUN_DIR}/apps/${name}.kps)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KEPLETS_RUN_DIR}/apps
    COMMAND kpsasm -Werror ${source} -o ${output}
    DEPENDS kpsasm ${source}
    COMMENT "Assembling apps/${name}.kps"
    VERBATIM)
  add_custom_target(app_${name} ALL DEPENDS ${output})
endfunction()

file(GLOB KEPLETS_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/apps/*.kasm)
foreach(app_source ${KEPLETS_APP_SOURCES})
  get_filename_component(app_name ${app_source} NAME_WE)
  keplets_add_app(${app_name} ${app_source})
endforeach()

# The guide's cookbook: every example is assembled, with warnings as errors,
# into cookbook/ of the build folder, where tests/docs_cookbook_test.cpp runs
# them.
file(GLOB KEPLETS_COOKBOOK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/cookbook/*.kasm)
set(KEPLETS_COOKBOOK_OUTPUTS)
foreach(example_source ${KEPLETS_COOKBOOK_SOURCES})
  get_filename_component(example_name ${example_source} NAME_WE)
  set(output ${CMAKE_BINARY_DIR}/cookbook/${example_name}.kps)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/cookbook
    COMMAND kpsasm -Werror ${example_source} -o ${output}
    DEPENDS kpsasm ${example_source}
    COMMENT "Assembling cookbook/${example_name}.kps"
    VERBATIM)
  list(APPEND KEPLETS_COOKBOOK_OUTPUTS ${output})
endforeach()
add_custom_target(cookbook ALL DEPENDS ${KEPLETS_COOKBOOK_OUTPUTS})
function(keplets_cookbook_test_needs_examples)
  if(TARGET docs_cookbook_test)
    add_dependencies(docs_cookbook_test cookbook)
  endif()
endfunction()
cmake_language(DEFER CALL keplets_cookbook_test_needs_examples)
