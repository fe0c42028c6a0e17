# FM core A samples per second: bench/fm_a_bench.cpp.
if(TARGET tolvern_fm_a)
  add_executable(fm_a_bench ${CMAKE_CURRENT_LIST_DIR}/fm_a_bench.cpp)
  target_link_libraries(fm_a_bench PRIVATE tolvern_fm_a benchmark::benchmark)
endif()
