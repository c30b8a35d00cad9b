# The soak: the shipped apps for hours of virtual time with random input
# (bench/soak.cpp). Built in every build folder, so that its one-hour form
# runs among the tests under the sanitizers and in the release build.
add_executable(keplets-soak ${CMAKE_SOURCE_DIR}/bench/soak.cpp)
target_link_libraries(keplets-soak PRIVATE keplets_core)
target_compile_definitions(keplets-soak PRIVATE KEPLETS_RUN_FOLDER="${CMAKE_BINARY_DIR}/run")
add_dependencies(keplets-soak wallpaper)
foreach(app_source ${KEPLETS_APP_SOURCES})
  get_filename_component(app_name ${app_source} NAME_WE)
  add_dependencies(keplets-soak app_${app_name})
endforeach()

# One simulated hour: under the sanitizers, with a large clock step so that
# it stays short, and in the release build (KEPLETS_RELEASE_DIR, set by
# ./test.sh), where the process's own growth is measured too.
if(KEPLETS_TESTS)
  add_test(NAME soak_one_hour COMMAND keplets-soak --hours 1 --clock 500 --seed 11)
  set_tests_properties(soak_one_hour PROPERTIES TIMEOUT 300 LABELS soak COST 800)
  find_program(KEPLETS_BASH bash REQUIRED)
  add_test(NAME soak_one_hour_release
           COMMAND ${KEPLETS_BASH} -c
                   "[ -n \"$KEPLETS_RELEASE_DIR\" ] || exit 77; exec \"$KEPLETS_RELEASE_DIR/keplets-soak\" --hours 1 --clock 100 --seed 12")
  set_tests_properties(soak_one_hour_release PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                                                        LABELS soak COST 700)
endif()
