# The desktop as two programs: keplets-run on the headless backend, with its
# command line, event scripts and dumps, and keplets in its window.
add_library(keplets_run_lib STATIC
  ${CMAKE_SOURCE_DIR}/keplets_run/run_options.cpp
  ${CMAKE_SOURCE_DIR}/keplets_run/state_dump.cpp)
target_link_libraries(keplets_run_lib PUBLIC keplets_core keplets_cli)

add_executable(keplets-run ${CMAKE_SOURCE_DIR}/tools/keplets_run.cpp)
target_link_libraries(keplets-run PRIVATE keplets_run_lib)

find_package(SDL2 REQUIRED)
add_library(keplets_sdl STATIC ${CMAKE_SOURCE_DIR}/platform/sdl_backend.cpp)
target_link_libraries(keplets_sdl PUBLIC keplets_core SDL2::SDL2)

add_executable(keplets ${CMAKE_SOURCE_DIR}/tools/keplets.cpp)
target_link_libraries(keplets PRIVATE keplets_sdl)
