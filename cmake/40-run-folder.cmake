# The ready-to-run folder, KEPLETS_RUN_DIR: the apps, assembled into apps/,
# and the wallpaper, drawn into images/, as part of the default build; ss/
# waits for screenshots.
file(MAKE_DIRECTORY ${KEPLETS_RUN_DIR}/apps ${KEPLETS_RUN_DIR}/images ${KEPLETS_RUN_DIR}/ss)

# The include library, library/*.kasm, copied into include/ of the
# ready-to-run folder, where the build's own kpsasm finds it; every program
# the build assembles depends on it (KEPLETS_LIBRARY_FILES).
file(GLOB KEPLETS_LIBRARY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/library/*.kasm)
set(KEPLETS_LIBRARY_FILES)
foreach(source ${KEPLETS_LIBRARY_SOURCES})
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${KEPLETS_RUN_DIR}/include/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${KEPLETS_RUN_DIR}/include/${name}
    DEPENDS ${source}
    COMMENT "Copying the include library's ${name}"
    VERBATIM)
  list(APPEND KEPLETS_LIBRARY_FILES ${KEPLETS_RUN_DIR}/include/${name})
endforeach()
add_custom_target(include_library ALL DEPENDS ${KEPLETS_LIBRARY_FILES})

# Assembles every .kasm file of SOURCE_DIR into OUTPUT_DIR/NAME.kps, with
# warnings as errors, all under the one target TARGET of the default build.
# KEPLETS_SOURCES_TARGET and KEPLETS_ASSEMBLED_TARGET list the sources and the
# programs made from them, for the install rules.
function(keplets_assemble_folder target source_dir output_dir)
  file(GLOB sources CONFIGURE_DEPENDS ${source_dir}/*.kasm)
  set(outputs)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    keplets_assemble(${source} ${output_dir}/${name}.kps)
    list(APPEND outputs ${output_dir}/${name}.kps)
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set(KEPLETS_SOURCES_${target} ${sources} PARENT_SCOPE)
  set(KEPLETS_ASSEMBLED_${target} ${outputs} PARENT_SCOPE)
endfunction()

keplets_assemble_folder(apps ${CMAKE_SOURCE_DIR}/apps ${KEPLETS_RUN_DIR}/apps)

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
keplets_assemble_folder(examples ${CMAKE_SOURCE_DIR}/docs/examples ${CMAKE_BINARY_DIR}/examples)
