# FM core B samples per second: bench/fm_b_bench.cpp.
if(TARGET tolvern_fm_b)
  add_executable(fm_b_bench ${CMAKE_CURRENT_LIST_DIR}/fm_b_bench.cpp)
  target_link_libraries(fm_b_bench PRIVATE tolvern_fm_b benchmark::benchmark)
endif()
