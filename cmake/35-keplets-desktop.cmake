# The launcher that the menu entry starts: it brings the user's own run folder
# up to date with the shipped files and starts the desktop inside it. It finds
# the shipped files from where it is installed, KEPLETS_SHARE_DIR below the
# prefix, so an installed tree works wherever it is unpacked.
include(GNUInstallDirs)
set(KEPLETS_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/keplets)

add_library(keplets_desktop_lib STATIC ${CMAKE_SOURCE_DIR}/keplets_desktop/run_folder.cpp)
target_link_libraries(keplets_desktop_lib PUBLIC keplets_base)

file(RELATIVE_PATH KEPLETS_SHIPPED_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${KEPLETS_SHARE_DIR})
add_executable(keplets-desktop ${CMAKE_SOURCE_DIR}/tools/keplets_desktop.cpp)
target_link_libraries(keplets-desktop PRIVATE keplets_desktop_lib keplets_cli)
target_compile_definitions(keplets-desktop PRIVATE
  KEPLETS_SHIPPED_FROM_BIN="${KEPLETS_SHIPPED_FROM_BIN}")
# kpsasm finds the include library below the same folder.
target_compile_definitions(kpsasm PRIVATE KEPLETS_SHIPPED_FROM_BIN="${KEPLETS_SHIPPED_FROM_BIN}")
