# The app authors' tools: the KPS assembler and disassembler, their shared
# library (also used by the tests), and the apps, assembled into the
# ready-to-run folder as part of the default build.
add_library(kps_tools STATIC
  ${CMAKE_SOURCE_DIR}/tools/kps/syntax.cpp
  ${CMAKE_SOURCE_DIR}/tools/kps/assembler.cpp
  ${CMAKE_SOURCE_DIR}/tools/kps/disassembler.cpp
  ${CMAKE_SOURCE_DIR}/tools/kps/files.cpp)
# Only the opcode table's header is needed from the system, not its library.
target_include_directories(kps_tools PUBLIC ${CMAKE_SOURCE_DIR})

add_executable(kpsasm ${CMAKE_SOURCE_DIR}/tools/kpsasm.cpp)
target_link_libraries(kpsasm PRIVATE kps_tools keplets_cli)

add_executable(kpsdis ${CMAKE_SOURCE_DIR}/tools/kpsdis.cpp)
target_link_libraries(kpsdis PRIVATE kps_tools keplets_cli)

set(KEPLETS_RUN_DIR ${CMAKE_BINARY_DIR}/run)

# Assembles SOURCE (a .kasm file) into run/apps/NAME.kps.
function(keplets_add_app name source)
  set(output ${KEPLETS_RUN_DIR}/apps/${name}.kps)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KEPLETS_RUN_DIR}/apps
    COMMAND kpsasm ${source} -o ${output}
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
