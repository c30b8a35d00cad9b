# The unit tests: every tests/NAME_test.cpp is a GoogleTest program NAME_test
# linking the libraries below; what a test needs beyond them is listed at the
# end. Each test case is a CTest test under its GoogleTest name.
if(NOT KEPLETS_TESTS)
  return()
endif()
find_package(GTest REQUIRED)
include(GoogleTest)

# Helpers shared by the tests: a fresh system over the headless platform, a
# scratch folder, image comparison.
file(GLOB KEPLETS_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(keplets_test_support STATIC ${KEPLETS_TEST_SUPPORT_SOURCES})
target_link_libraries(keplets_test_support PUBLIC keplets_core keplets_run_lib keplets_author_tools)
target_compile_definitions(keplets_test_support PRIVATE KEPLETS_BINARY_DIR="${CMAKE_BINARY_DIR}")

file(GLOB KEPLETS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
foreach(test_source ${KEPLETS_TEST_SOURCES})
  get_filename_component(test_name ${test_source} NAME_WE)
  add_executable(${test_name} ${test_source})
  target_link_libraries(${test_name} PRIVATE
    keplets_core keplets_test_support kps_tools GTest::gtest_main)
  target_compile_definitions(${test_name} PRIVATE
    KEPLETS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KEPLETS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Parameterized cases keep the names GoogleTest gives them (Suite.Test/0 or
  # Suite.Test/Name): a printed parameter can be hundreds of bytes, and every
  # line of the CTest log is padded to the longest name.
  gtest_discover_tests(${test_name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endforeach()

# The window backend's own test drives the backend.
target_link_libraries(platform_sdl_backend_test PRIVATE keplets_sdl)
# The run folder's test drives the launcher's library.
target_link_libraries(keplets_desktop_run_folder_test PRIVATE keplets_desktop_lib)
# The wallpaper's test reads the drawn file and runs the tool itself.
add_dependencies(generators_wallpaper_test wallpaper)
# The cookbook's test runs the assembled examples.
add_dependencies(docs_cookbook_test cookbook)
# Develop mode's test drives its loop over the headless platform in a folder
# laid out from the ready-to-run folder, develop shell and all.
target_link_libraries(keplets_desktop_develop_test PRIVATE keplets_develop_lib)
add_dependencies(keplets_desktop_develop_test apps develop_shell wallpaper)
