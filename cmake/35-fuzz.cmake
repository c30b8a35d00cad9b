# The fuzzers: every fuzz/*_fuzzer.cpp becomes a libFuzzer program when the
# build is configured with KEPLETS_FUZZ=ON and clang (the whole build is then
# instrumented, see CMakeLists.txt). fuzz/corpus/NAME holds each one's seeds;
# dev/fuzz.sh runs them.
if(KEPLETS_FUZZ)
  add_library(keplets_fuzz_support STATIC ${CMAKE_SOURCE_DIR}/fuzz/fuzz_support.cpp)
  target_link_libraries(keplets_fuzz_support PUBLIC kps_tools keplets_core)
  file(GLOB KEPLETS_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
  foreach(fuzz_source ${KEPLETS_FUZZ_SOURCES})
    get_filename_component(fuzz_name ${fuzz_source} NAME_WE)
    add_executable(${fuzz_name} ${fuzz_source})
    target_link_libraries(${fuzz_name} PRIVATE keplets_fuzz_support keplets_run_lib keplets_author_tools kps_tools)
    target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()

