# The package's tests. package_build makes the package once from the release
# build (the folder named by KEPLETS_RELEASE_DIR at test time, which ./test.sh
# points at build/, or else this build folder) and unpacks it into a scratch
# root; the other three use it. Without the Debian tools they report
# themselves skipped (status 77).
if(NOT KEPLETS_TESTS)
  return()
endif()
find_program(KEPLETS_BASH bash REQUIRED)
set(KEPLETS_PACKAGE_FIXTURE ${CMAKE_BINARY_DIR}/package-test)
set(KEPLETS_PACKAGE_TESTS ${CMAKE_SOURCE_DIR}/tests/package)
add_test(NAME package_build
         COMMAND ${KEPLETS_BASH} ${KEPLETS_PACKAGE_TESTS}/package_build.sh ${CMAKE_BINARY_DIR}
                 ${KEPLETS_PACKAGE_FIXTURE})
set_tests_properties(package_build PROPERTIES
  FIXTURES_SETUP keplets_package SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS package)
foreach(test package_checks package_desktop package_keeps_user_files)
  add_test(NAME ${test} COMMAND ${KEPLETS_BASH} ${KEPLETS_PACKAGE_TESTS}/${test}.sh
                                ${KEPLETS_PACKAGE_FIXTURE})
  set_tests_properties(${test} PROPERTIES
    FIXTURES_REQUIRED keplets_package SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS package)
endforeach()
set_tests_properties(package_desktop PROPERTIES LABELS "package;e2e")
