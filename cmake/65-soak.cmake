# The soak: the shipped apps for hours of virtual time with random input
# (bench/soak.cpp). Built in every build folder, so that its one-hour form
# runs among the tests under the sanitizers and in the release build.
add_executable(keplets-soak ${CMAKE_SOURCE_DIR}/bench/soak.cpp)
target_link_libraries(keplets-soak PRIVATE keplets_core)
target_compile_definitions(keplets-soak PRIVATE KEPLETS_RUN_FOLDER="${CMAKE_BINARY_DIR}/run")
add_dependencies(keplets-soak wallpaper)
foreach(app_source ${KEPLETS_APP_SOURCES})
  get_filename_component(app_name ${app_source} NAME_WE)
  add_dependencies(keplets-soak app_${app_name})
endforeach()

