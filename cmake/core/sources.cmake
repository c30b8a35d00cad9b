# The one list of the system's sources, read by the native build
# (cmake/core/CMakeLists.txt) and the web build (web/CMakeLists.txt) alike:
# KEPLETS_BASE_SOURCES, the base layer, and KEPLETS_CORE_SOURCES, every
# subsystem without the backends that need a library of their own (the SDL
# window's) or a compiler of their own (the web page's). KEPLETS_ROOT is the
# top of the sources.
file(GLOB KEPLETS_BASE_SOURCES CONFIGURE_DEPENDS ${KEPLETS_ROOT}/base/*.cpp)
file(GLOB KEPLETS_CORE_SOURCES CONFIGURE_DEPENDS
  ${KEPLETS_ROOT}/kernel/*.cpp
  ${KEPLETS_ROOT}/script/*.cpp
  ${KEPLETS_ROOT}/keplet/*.cpp
  ${KEPLETS_ROOT}/platform/*.cpp)
list(FILTER KEPLETS_CORE_SOURCES EXCLUDE REGEX "(sdl|web)_backend\\.cpp$")
