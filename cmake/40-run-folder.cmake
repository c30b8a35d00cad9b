# The ready-to-run folder, KEPLETS_RUN_DIR: the apps, assembled into apps/,
# and the wallpaper, drawn into images/, as part of the default build; ss/
# waits for screenshots.
file(MAKE_DIRECTORY ${KEPLETS_RUN_DIR}/apps ${KEPLETS_RUN_DIR}/images ${KEPLETS_RUN_DIR}/ss)

# Assembles every .kasm file of SOURCE_DIR into OUTPUT_DIR/NAME.kps, each as
# the target PREFIX_NAME.
function(keplets_assemble_all prefix source_dir output_dir)
  file(GLOB sources CONFIGURE_DEPENDS ${source_dir}/*.kasm)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    set(output ${output_dir}/${name}.kps)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
      COMMAND kpsasm ${source} -o ${output}
      DEPENDS kpsasm ${source}
      COMMENT "Assembling ${name}.kps"
      VERBATIM)
    add_custom_target(${prefix}_${name} ALL DEPENDS ${output})
  endforeach()
endfunction()

keplets_assemble_all(app ${CMAKE_SOURCE_DIR}/apps ${KEPLETS_RUN_DIR}/apps)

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

# The guide's example apps, docs/examples/*.kasm, assembled into examples/ of
# the build folder, so that every one of them is known to assemble.
keplets_assemble_all(example ${CMAKE_SOURCE_DIR}/docs/examples ${CMAKE_BINARY_DIR}/examples)
