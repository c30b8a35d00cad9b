# The fuzzers: every fuzz/*_fuzzer.cpp becomes a libFuzzer program when the
# build is configured with KEPLETS_FUZZ=ON and clang (the whole build is then
# instrumented, see CMakeLists.txt). fuzz/corpus/NAME holds each one's seeds;
# tools/fuzz.sh runs them.
if(KEPLETS_FUZZ)
  add_library(keplets_fuzz_support STATIC ${CMAKE_SOURCE_DIR}/fuzz/fuzz_support.cpp)
  target_include_directories(keplets_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR})
  file(GLOB KEPLETS_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
  foreach(fuzz_source ${KEPLETS_FUZZ_SOURCES})
    get_filename_component(fuzz_name ${fuzz_source} NAME_WE)
    add_executable(${fuzz_name} ${fuzz_source})
    target_link_libraries(${fuzz_name} PRIVATE keplets_fuzz_support keplets_run_lib kps_tools)
    target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()

# The short smoke of every fuzzer, from the fuzz build that KEPLETS_FUZZ_BUILD
# names at test time (./test.sh builds build-fuzz/ and points it there);
# skipped (status 77) without one.
if(KEPLETS_TESTS AND NOT KEPLETS_FUZZ)
  find_program(KEPLETS_BASH bash REQUIRED)
  add_test(NAME fuzz_smoke COMMAND ${KEPLETS_BASH} ${CMAKE_SOURCE_DIR}/tools/fuzz.sh smoke 42)
  set_tests_properties(fuzz_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS fuzz COST 900)
endif()
