# The ready-to-run folder, KEPLETS_RUN_DIR: the apps, assembled into apps/,
# and the wallpaper, drawn into images/, as part of the default build; ss/
# waits for screenshots.
file(MAKE_DIRECTORY ${KEPLETS_RUN_DIR}/apps ${KEPLETS_RUN_DIR}/images ${KEPLETS_RUN_DIR}/ss)

# Assembles SOURCE (a .kasm file) into apps/NAME.kps; a shipped app gives no
# warning.
function(keplets_add_app name source)
  set(output ${KEPLETS_RUN_DIR}/apps/${name}.kps)
  keplets_assemble(${source} ${output})
  add_custom_target(app_${name} ALL DEPENDS ${output})
endfunction()

file(GLOB KEPLETS_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/apps/*.kasm)
foreach(app_source ${KEPLETS_APP_SOURCES})
  get_filename_component(app_name ${app_source} NAME_WE)
  keplets_add_app(${app_name} ${app_source})
endforeach()

# The desktop's wallpaper, images/cupcake.bmp, drawn by a small host tool.
add_executable(make_wallpaper ${CMAKE_SOURCE_DIR}/generators/make_wallpaper.cpp)

set(KEPLETS_WALLPAPER ${KEPLETS_RUN_DIR}/images/cupcake.bmp)
add_custom_command(
  OUTPUT ${KEPLETS_WALLPAPER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KEPLETS_RUN_DIR}/images
  COMMAND make_wallpaper ${KEPLETS_WALLPAPER}
  DEPENDS make_wallpaper
  COMMENT "Drawing images/cupcake.bmp"
  VERBATIM)
add_custom_target(wallpaper ALL DEPENDS ${KEPLETS_WALLPAPER})
