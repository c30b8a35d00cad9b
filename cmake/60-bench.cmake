# Benchmarks: every bench/*_bench.cpp becomes a program of its own.
if(NOT KEPLETS_BENCH)
  return()
endif()

# Programs the benchmarks run, assembled into bench/ of the build: among
# them the screen saver as it shipped before Keplets were composed by their
# changes, so that before and after run the same work.
set(KEPLETS_BENCH_PROGRAMS_DIR ${CMAKE_BINARY_DIR}/bench)
file(GLOB KEPLETS_BENCH_FIXTURES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/fixtures/*.kasm)
set(KEPLETS_BENCH_PROGRAMS)
foreach(fixture ${KEPLETS_BENCH_FIXTURES})
  get_filename_component(fixture_name ${fixture} NAME_WE)
  set(output ${KEPLETS_BENCH_PROGRAMS_DIR}/${fixture_name}.kps)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KEPLETS_BENCH_PROGRAMS_DIR}
    COMMAND kpsasm ${fixture} -o ${output}
    DEPENDS kpsasm ${fixture}
    COMMENT "Assembling bench/${fixture_name}.kps"
    VERBATIM)
  list(APPEND KEPLETS_BENCH_PROGRAMS ${output})
endforeach()
add_custom_target(bench_programs ALL DEPENDS ${KEPLETS_BENCH_PROGRAMS})

find_package(benchmark QUIET)
if(benchmark_FOUND)
  file(GLOB KEPLETS_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench.cpp)
  foreach(bench_source ${KEPLETS_BENCH_SOURCES})
    get_filename_component(bench_name ${bench_source} NAME_WE)
    add_executable(${bench_name} ${bench_source})
    target_link_libraries(${bench_name} PRIVATE keplets_core benchmark::benchmark)
    # The ready-to-run folder and the programs above, for the benchmarks
    # that run the desktop's apps.
    target_compile_definitions(${bench_name} PRIVATE
      KEPLETS_RUN_DIR="${KEPLETS_RUN_DIR}"
      KEPLETS_BENCH_PROGRAMS_DIR="${KEPLETS_BENCH_PROGRAMS_DIR}")
    add_dependencies(${bench_name} bench_programs)
  endforeach()
  # The desktop's benchmark measures the screen's capture too.
  find_package(ZLIB REQUIRED)
  target_link_libraries(desktop_bench PRIVATE keplets_author_tools ZLIB::ZLIB)
endif()
