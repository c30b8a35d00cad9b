# The two executables of the system and their backends.
add_library(keplets_run_lib STATIC
  ${CMAKE_SOURCE_DIR}/tools/run_options.cpp
  ${CMAKE_SOURCE_DIR}/tools/state_dump.cpp)
target_link_libraries(keplets_run_lib PUBLIC keplets_core)

# What keplets-run adds for app authors: the trace (which writes instructions
# as kpsdis does) and the PNG and GIF pictures, from Debian's libpng and giflib.
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
add_library(keplets_author_tools STATIC
  ${CMAKE_SOURCE_DIR}/tools/trace.cpp
  ${CMAKE_SOURCE_DIR}/tools/pictures.cpp)
# kps_tools comes with the assembler's own file.
target_link_libraries(keplets_author_tools PUBLIC keplets_core kps_tools PNG::PNG GIF::GIF)

add_executable(keplets-run ${CMAKE_SOURCE_DIR}/tools/keplets_run.cpp)
target_link_libraries(keplets-run PRIVATE keplets_run_lib keplets_author_tools)

find_package(SDL2 REQUIRED)
if(EXISTS ${CMAKE_SOURCE_DIR}/platform/sdl_backend.cpp AND EXISTS ${CMAKE_SOURCE_DIR}/tools/keplets.cpp)
  add_library(keplets_sdl STATIC ${CMAKE_SOURCE_DIR}/platform/sdl_backend.cpp)
  target_link_libraries(keplets_sdl PUBLIC keplets_core SDL2::SDL2)

  add_executable(keplets ${CMAKE_SOURCE_DIR}/tools/keplets.cpp)
  target_link_libraries(keplets PRIVATE keplets_sdl)
endif()

# The window backend's own test needs the backend. The test targets are made
# after this file is read, so the link waits for the end of the configuration.
function(keplets_link_sdl_backend_test)
  if(TARGET platform_sdl_backend_test AND TARGET keplets_sdl)
    target_link_libraries(platform_sdl_backend_test PRIVATE keplets_sdl)
  endif()
endfunction()
cmake_language(DEFER CALL keplets_link_sdl_backend_test)
