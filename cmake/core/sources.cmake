# The sources of the base layer (KEPLETS_BASE_SOURCES) and of the system
# (KEPLETS_CORE_SOURCES), read by the native build (CMakeLists.txt) and the
# web build (web/CMakeLists.txt) alike. The system's are every subsystem, with
# the backends left out that need a library of their own (the SDL window's)
# or a compiler of their own (the web page's). KEPLETS_ROOT is the top of the
# sources.
file(GLOB KEPLETS_BASE_SOURCES CONFIGURE_DEPENDS ${KEPLETS_ROOT}/base/*.cpp)
file(GLOB KEPLETS_CORE_SOURCES CONFIGURE_DEPENDS
  ${KEPLETS_ROOT}/kernel/*.cpp
  ${KEPLETS_ROOT}/script/*.cpp
  ${KEPLETS_ROOT}/keplet/*.cpp
  ${KEPLETS_ROOT}/platform/*.cpp)
list(FILTER KEPLETS_CORE_SOURCES EXCLUDE REGEX "(sdl|web)_backend\\.cpp$")
