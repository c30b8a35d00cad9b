# The ready-to-run folder: the desktop's working directory, holding apps/,
# images/ and ss/. The apps are assembled into it by the build.
set(KEPLETS_RUN_DIR ${CMAKE_BINARY_DIR}/run)
file(MAKE_DIRECTORY ${KEPLETS_RUN_DIR}/apps ${KEPLETS_RUN_DIR}/images ${KEPLETS_RUN_DIR}/ss)
