# What every program says about its command line: --help made from its table
# of options, --version, and the usage mistakes.
add_library(keplets_cli STATIC ${CMAKE_SOURCE_DIR}/command_line/options.cpp)
target_include_directories(keplets_cli PUBLIC ${CMAKE_SOURCE_DIR})
