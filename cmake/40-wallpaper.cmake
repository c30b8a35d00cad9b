# The desktop's wallpaper, images/cupcake.bmp in the ready-to-run folder,
# drawn by a small host tool as part of the default build.
add_executable(make_wallpaper ${CMAKE_SOURCE_DIR}/tools/make_wallpaper.cpp)

set(KEPLETS_WALLPAPER ${CMAKE_BINARY_DIR}/run/images/cupcake.bmp)
add_custom_command(
  OUTPUT ${KEPLETS_WALLPAPER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/run/images
  COMMAND make_wallpaper ${KEPLETS_WALLPAPER}
  DEPENDS make_wallpaper
  COMMENT "Drawing images/cupcake.bmp"
  VERBATIM)
add_custom_target(wallpaper ALL DEPENDS ${KEPLETS_WALLPAPER})

# The wallpaper's test reads the drawn file and runs the tool itself; the test
# targets are made after this file is read.
function(keplets_wallpaper_test_needs_picture)
  if(TARGET tools_wallpaper_test)
    add_dependencies(tools_wallpaper_test wallpaper)
  endif()
endfunction()
cmake_language(DEFER CALL keplets_wallpaper_test_needs_picture)
