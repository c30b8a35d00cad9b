# What keplets-run adds for app authors: the trace and the watch (which write
# instructions as kpsdis does, so they need the assembly library) and the PNG
# and GIF pictures, from Debian's libpng and giflib.
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
add_library(keplets_author_tools STATIC
  ${CMAKE_SOURCE_DIR}/keplets_run/trace.cpp
  ${CMAKE_SOURCE_DIR}/keplets_run/pictures.cpp)
target_link_libraries(keplets_author_tools PUBLIC keplets_core kps_tools PNG::PNG GIF::GIF)
target_link_libraries(keplets-run PRIVATE keplets_author_tools)
