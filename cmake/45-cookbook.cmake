# The guide's cookbook: every example of docs/cookbook/ is assembled, with
# warnings as errors, into cookbook/ of the build folder, where
# tests/docs_cookbook_test.cpp runs them.
file(GLOB KEPLETS_COOKBOOK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/cookbook/*.kasm)
set(KEPLETS_COOKBOOK_OUTPUTS)
foreach(example_source ${KEPLETS_COOKBOOK_SOURCES})
  get_filename_component(example_name ${example_source} NAME_WE)
  set(output ${CMAKE_BINARY_DIR}/cookbook/${example_name}.kps)
  keplets_assemble(${example_source} ${output})
  list(APPEND KEPLETS_COOKBOOK_OUTPUTS ${output})
endforeach()
add_custom_target(cookbook ALL DEPENDS ${KEPLETS_COOKBOOK_OUTPUTS})
