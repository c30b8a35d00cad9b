# The app authors' tools: the KPS assembler and disassembler and their shared
# library of the assembly language (also used by the tests).
add_library(kps_tools STATIC
  ${CMAKE_SOURCE_DIR}/assembly/syntax.cpp
  ${CMAKE_SOURCE_DIR}/assembly/assembler.cpp
  ${CMAKE_SOURCE_DIR}/assembly/disassembler.cpp)
# Of the system only the opcode table's header is needed, not its library;
# the base layer is shared.
target_include_directories(kps_tools PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kps_tools PUBLIC keplets_base)

add_executable(kpsasm ${CMAKE_SOURCE_DIR}/tools/kpsasm.cpp)
target_link_libraries(kpsasm PRIVATE kps_tools)

add_executable(kpsdis ${CMAKE_SOURCE_DIR}/tools/kpsdis.cpp)
target_link_libraries(kpsdis PRIVATE kps_tools)
