# The guide's cookbook: every example of docs/cookbook/ is assembled, with
# warnings as errors, into cookbook/ of the build folder, where
# tests/docs_cookbook_test.cpp runs them.
keplets_assemble_folder(cookbook ${CMAKE_SOURCE_DIR}/docs/cookbook ${CMAKE_BINARY_DIR}/cookbook)
