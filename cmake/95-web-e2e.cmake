# The end-to-end test of the web page build in headless Chromium. It needs the
# page built by ./web.sh (build-web/site) and the release binaries named by
# KEPLETS_RELEASE_DIR at test time (./test.sh builds both and points it at
# build/), or else this build folder's own keplets-run, kpsasm and run/.
if(NOT KEPLETS_TESTS)
  return()
endif()
find_program(KEPLETS_BASH bash REQUIRED)
add_test(NAME e2e_web COMMAND ${KEPLETS_BASH} ${CMAKE_SOURCE_DIR}/web/test/web_test.sh ${CMAKE_BINARY_DIR})
# Chromium starts in about a second and the page reaches each picture in a
# fraction of one; the whole test keeps to some ten seconds.
set_tests_properties(e2e_web PROPERTIES TIMEOUT 180 LABELS e2e COST 1000)
