# Helpers shared by the tests: a fresh system over the headless platform, a
# scratch folder, image comparison.
file(GLOB KEPLETS_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(keplets_test_support STATIC ${KEPLETS_TEST_SUPPORT_SOURCES})
target_link_libraries(keplets_test_support PUBLIC keplets_core keplets_run_lib keplets_author_tools)
