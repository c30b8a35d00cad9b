# The long runs in their short forms, among the tests: the fuzzers' smoke
# and one simulated hour of the soak.
if(NOT KEPLETS_TESTS)
  return()
endif()
find_program(KEPLETS_BASH bash REQUIRED)

# The short smoke of every fuzzer, from the fuzz build that KEPLETS_FUZZ_BUILD
# names at test time (./test.sh builds build-fuzz/ and points it there);
# skipped (status 77) without one.
if(NOT KEPLETS_FUZZ)
  add_test(NAME fuzz_smoke COMMAND ${KEPLETS_BASH} ${CMAKE_SOURCE_DIR}/dev/fuzz.sh smoke 36)
  set_tests_properties(fuzz_smoke PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS fuzz COST 900)
endif()

# One simulated hour: under the sanitizers, with a large clock step so that
# it stays short, and in the release build (KEPLETS_RELEASE_DIR, set by
# ./test.sh), where the process's own growth is measured too.
add_test(NAME soak_one_hour COMMAND keplets-soak --hours 1 --clock 500 --seed 11)
set_tests_properties(soak_one_hour PROPERTIES TIMEOUT 300 LABELS soak COST 800)
add_test(NAME soak_one_hour_release
         COMMAND ${KEPLETS_BASH} -c
                 "[ -n \"$KEPLETS_RELEASE_DIR\" ] || exit 77; exec \"$KEPLETS_RELEASE_DIR/keplets-soak\" --hours 1 --clock 100 --seed 12")
set_tests_properties(soak_one_hour_release PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                                                      LABELS soak COST 700)
