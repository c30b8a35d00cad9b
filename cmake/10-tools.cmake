# The two executables of the system and their backends.
add_library(keplets_run_lib STATIC
  ${CMAKE_SOURCE_DIR}/tools/run_options.cpp
  ${CMAKE_SOURCE_DIR}/tools/state_dump.cpp)
target_link_libraries(keplets_run_lib PUBLIC keplets_core keplets_cli)

add_executable(keplets-run ${CMAKE_SOURCE_DIR}/tools/keplets_run.cpp)
target_link_libraries(keplets-run PRIVATE keplets_run_lib)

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
