# The whole program on the headless virtual handheld (bench/program_runner.cpp):
# frames per second, and under callgrind its host instructions per frame and
# those of the host's display composition per flip:
# `cmake --build <dir> --target bench_program_callgrind`.
if(TARGET tolvern_frontend AND TARGET tolvern_host)
  add_executable(program_runner ${CMAKE_CURRENT_LIST_DIR}/program_runner.cpp)
  target_link_libraries(program_runner PRIVATE
    "$<LINK_GROUP:RESCAN,tolvern_frontend,tolvern_battery,tolvern_machine,tolvern_sound,tolvern_handheld,tolvern_z80,tolvern_host>")
  target_compile_definitions(program_runner PRIVATE TOLVERN_TESTROM_DIR="${TOLVERN_TESTROM_DIR}")
  add_dependencies(program_runner testroms)

  find_program(VALGRIND valgrind)
  find_program(CALLGRIND_ANNOTATE callgrind_annotate)
  if(VALGRIND AND CALLGRIND_ANNOTATE)
    set(frames 300)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/program_callgrind)
    add_custom_target(bench_program_callgrind
      COMMAND sh -c "rm -f ${out}.*"
      COMMAND ${VALGRIND} --tool=callgrind --callgrind-out-file=${out}.%p $<TARGET_FILE:program_runner> --callgrind ${frames}
      COMMAND sh -c "for f in ${out}.*; do grep -q '^desc: Trigger: Client Request: program' \"$f\" || continue; awk -v n=${frames} '/^(summary|totals):/{t=$2} END{printf \"program    %.0f host instructions per frame\\n\", t/n}' \"$f\"; ${CALLGRIND_ANNOTATE} --inclusive=yes \"$f\" | awk -v n=${frames} '/display_flip_locked/{gsub(\",\",\"\",$1); printf \"display    %.0f host instructions per flip\\n\", $1/n; exit}'; done"
      DEPENDS program_runner
      VERBATIM)
  else()
    add_custom_target(bench_program_callgrind
      COMMAND sh -c "echo 'bench_program_callgrind: valgrind is missing (scripts/setup installs it)' >&2; exit 1"
      VERBATIM)
  endif()
endif()
