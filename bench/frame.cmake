# The frame runner: frames per second of the demo cartridge with drawing on and
# off (bench/frame_runner.cpp), and its host instructions per frame under
# callgrind: `cmake --build <dir> --target bench_frame_callgrind`; built for the
# handheld, its ARM instructions per frame (bench/arm_frame_count) and where
# they go (bench/arm_profile). One renderer line: bench/frame_line_bench.cpp.
if(TARGET tolvern_headless)
  add_executable(frame_runner ${CMAKE_CURRENT_LIST_DIR}/frame_runner.cpp)
  target_link_libraries(frame_runner PRIVATE tolvern_headless)
  target_compile_definitions(frame_runner PRIVATE TOLVERN_TESTROM_DIR="${TOLVERN_TESTROM_DIR}")
  add_dependencies(frame_runner testroms)
endif()

if(TARGET tolvern_headless AND TOLVERN_PLATFORM STREQUAL "host")
  add_executable(frame_line_bench ${CMAKE_CURRENT_LIST_DIR}/frame_line_bench.cpp)
  target_link_libraries(frame_line_bench PRIVATE tolvern_headless benchmark::benchmark)
  target_compile_definitions(frame_line_bench PRIVATE TOLVERN_TESTROM_DIR="${TOLVERN_TESTROM_DIR}")
  add_dependencies(frame_line_bench testroms)

  find_program(VALGRIND valgrind)
  if(VALGRIND)
    set(frames 300)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/frame_callgrind)
    add_custom_target(bench_frame_callgrind
      COMMAND sh -c "rm -f ${out}.*"
      COMMAND ${VALGRIND} --tool=callgrind --callgrind-out-file=${out}.%p $<TARGET_FILE:frame_runner> --callgrind ${frames}
      COMMAND sh -c "for f in ${out}.*; do awk -v n=${frames} '/^desc: Trigger/{w=$NF} /^(summary|totals):/{t=$2} END{if(w==\"drawn\"||w==\"skipped\")printf \"%-10s %.0f host instructions per frame\\n\", w, t/n}' \"$f\"; done"
      DEPENDS frame_runner
      VERBATIM)
  else()
    add_custom_target(bench_frame_callgrind
      COMMAND sh -c "echo 'bench_frame_callgrind: valgrind is missing (scripts/setup installs it)' >&2; exit 1"
      VERBATIM)
  endif()
endif()
