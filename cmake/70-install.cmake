# Installing the system as a desktop program: the launcher that the menu entry
# starts, the icon, the manual pages, the install rules and the Debian package.
#
#   cmake --install build [--prefix DIR]     or     ./package.sh
#
# Layout below the prefix: bin/ the five programs; share/keplets/ the shipped
# apps/ and images/ that the launcher copies into each user's run folder,
# examples/ for app authors and include/ the library kpsasm includes from; share/doc/keplets/ the documents; share/man/man1/ the manual
# pages; the menu entry, its AppStream description and the icon where the
# desktops look for them.
set(KEPLETS_APP_ID local.keplets.Keplets)
set(KEPLETS_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/keplets)
set(KEPLETS_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(KEPLETS_PACKAGING_BUILD_DIR ${CMAKE_BINARY_DIR}/packaging)

# The version, as kernel/version.h holds it: "0.0 build 0011" is 0.0.11.
file(READ ${CMAKE_SOURCE_DIR}/kernel/version.h KEPLETS_VERSION_HEADER)
foreach(part Major Minor Build)
  if(NOT KEPLETS_VERSION_HEADER MATCHES "kVersion${part} = \"([0-9]+)\"")
    message(FATAL_ERROR "kernel/version.h has no kVersion${part}")
  endif()
  set(KEPLETS_VERSION_${part} ${CMAKE_MATCH_1})
endforeach()
set(KEPLETS_VERSION ${KEPLETS_VERSION_Major}.${KEPLETS_VERSION_Minor}.${KEPLETS_VERSION_Build})
# Who answers for the package, in the package, its change log and copyright.
set(KEPLETS_MAINTAINER "Keplets Dev <dev@keplets.invalid>")

# --- The icon, drawn in the sizes the menus use ------------------------------------
add_executable(make_icon ${CMAKE_SOURCE_DIR}/generators/make_icon.cpp)
set(KEPLETS_ICON_SIZES 16 22 24 32 48 64 128 256)
set(KEPLETS_ICONS)
foreach(size ${KEPLETS_ICON_SIZES})
  set(icon ${KEPLETS_PACKAGING_BUILD_DIR}/icons/${size}x${size}/keplets.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KEPLETS_PACKAGING_BUILD_DIR}/icons/${size}x${size}
    COMMAND make_icon ${size} ${icon}
    DEPENDS make_icon
    COMMENT "Drawing the ${size} x ${size} icon"
    VERBATIM)
  list(APPEND KEPLETS_ICONS ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# --- Manual pages and the Debian change log, compressed as installed ----------------
set(KEPLETS_MAN_PAGES keplets keplets-desktop keplets-run kpsasm kpsdis)
set(KEPLETS_COMPRESSED)
foreach(page ${KEPLETS_MAN_PAGES})
  set(source ${KEPLETS_PACKAGING_DIR}/man/${page}.1)
  set(output ${KEPLETS_PACKAGING_BUILD_DIR}/man/${page}.1.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KEPLETS_PACKAGING_BUILD_DIR}/man
    COMMAND ${KEPLETS_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND KEPLETS_COMPRESSED ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The change log, the copyright file and the AppStream description carry the
# version and the maintainer.
configure_file(${KEPLETS_PACKAGING_DIR}/changelog.in ${KEPLETS_PACKAGING_BUILD_DIR}/changelog @ONLY)
configure_file(${KEPLETS_PACKAGING_DIR}/copyright.in ${KEPLETS_PACKAGING_BUILD_DIR}/copyright @ONLY)
configure_file(${KEPLETS_PACKAGING_DIR}/${KEPLETS_APP_ID}.metainfo.xml.in
               ${KEPLETS_PACKAGING_BUILD_DIR}/${KEPLETS_APP_ID}.metainfo.xml @ONLY)
set(KEPLETS_CHANGELOG ${KEPLETS_PACKAGING_BUILD_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${KEPLETS_CHANGELOG}
  COMMAND ${KEPLETS_GZIP} -9nc ${KEPLETS_PACKAGING_BUILD_DIR}/changelog > ${KEPLETS_CHANGELOG}
  DEPENDS ${KEPLETS_PACKAGING_BUILD_DIR}/changelog
  COMMENT "Compressing the change log"
  VERBATIM)
add_custom_target(packaging_files ALL DEPENDS ${KEPLETS_ICONS} ${KEPLETS_COMPRESSED} ${KEPLETS_CHANGELOG})

# --- What is installed ---------------------------------------------------------------
install(TARGETS keplets keplets-desktop keplets-run kpsasm kpsdis
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# What the build assembles and draws into the ready-to-run folder ships: the
# programs made from apps/*.kasm and the wallpaper.
install(FILES ${KEPLETS_ASSEMBLED_apps} DESTINATION ${KEPLETS_SHARE_DIR}/apps)
install(FILES ${KEPLETS_WALLPAPER} DESTINATION ${KEPLETS_SHARE_DIR}/images)
# For app authors to read and start from, in examples/: apps/ the shipped
# apps' sources; guide/ and cookbook/ the guide's examples (docs/examples,
# docs/cookbook) as sources and as the build assembles them.
install(FILES ${KEPLETS_SOURCES_apps} DESTINATION ${KEPLETS_SHARE_DIR}/examples/apps)
install(FILES ${KEPLETS_SOURCES_examples} ${KEPLETS_ASSEMBLED_examples}
        DESTINATION ${KEPLETS_SHARE_DIR}/examples/guide)
install(FILES ${KEPLETS_SOURCES_cookbook} ${KEPLETS_ASSEMBLED_cookbook}
        DESTINATION ${KEPLETS_SHARE_DIR}/examples/cookbook)
# The include library, where the installed kpsasm looks for .include files.
install(FILES ${KEPLETS_LIBRARY_SOURCES} DESTINATION ${KEPLETS_SHARE_DIR}/include)

# The README's links into docs/ keep working beside it.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${KEPLETS_PACKAGING_BUILD_DIR}/copyright
              ${KEPLETS_CHANGELOG}
        DESTINATION ${KEPLETS_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${KEPLETS_DOC_DIR}/docs)
install(FILES ${KEPLETS_PACKAGING_DIR}/${KEPLETS_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KEPLETS_PACKAGING_BUILD_DIR}/${KEPLETS_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# --- The Debian package ----------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keplets)
set(CPACK_PACKAGE_VERSION ${KEPLETS_VERSION})
set(CPACK_PACKAGE_CONTACT ${KEPLETS_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small single-user graphical desktop in a window")
# CPack puts the summary first and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "DOS Keplets shows an 800 x 600 desktop in a window, runs apps stored as KPS
bytecode and gives them windows called Keplets with buttons, check boxes,
scroll bars, progress bars and timers. A run ends through a text-mode
panic screen.

The package holds the desktop, the launcher of the menu entry, which keeps
each user's apps in a run folder of their own, the headless runner
keplets-run, and the KPS assembler and disassembler for app authors.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, found by dpkg-shlibdeps from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS x-terminal-emulator)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
