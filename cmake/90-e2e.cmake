# The end-to-end test of the real window on a virtual X server. It drives the
# release binaries named by KEPLETS_RELEASE_DIR at test time (./test.sh points
# it at build/), or else this build folder's own keplets, keplets-run and run/.
# Without Xvfb, xdotool or ImageMagick it reports itself skipped (status 77).

# The key-to-glyph probe of bench/notes_key_delay.sh and the picture probe of
# bench/develop_restart.sh, where the X libraries with the test extension are
# at hand.
find_package(X11 QUIET)
if(X11_FOUND AND X11_XTest_FOUND)
  add_executable(key_to_glyph ${CMAKE_SOURCE_DIR}/tests/e2e/key_to_glyph.cpp)
  target_link_libraries(key_to_glyph PRIVATE X11::X11 X11::Xtst)
  # The probe of bench/develop_restart.sh: when a window first shows a picture.
  add_executable(picture_time ${CMAKE_SOURCE_DIR}/tests/e2e/picture_time.cpp)
  target_link_libraries(picture_time PRIVATE X11::X11)
endif()

if(NOT KEPLETS_TESTS)
  return()
endif()
find_program(KEPLETS_BASH bash REQUIRED)
add_test(NAME e2e_window
         COMMAND ${KEPLETS_BASH} ${CMAKE_SOURCE_DIR}/tests/e2e/window_test.sh ${CMAKE_BINARY_DIR})
# The window runs flat out and the test waits on its pictures; it keeps to a
# few seconds on its own and well under a minute on a loaded machine.
set_tests_properties(e2e_window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS e2e COST 1000)
# Develop mode in its window: saves of the watched file show the new app.
add_test(NAME e2e_develop
         COMMAND ${KEPLETS_BASH} ${CMAKE_SOURCE_DIR}/tests/e2e/develop_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_develop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS e2e COST 500)
