# PSG samples per second: bench/psg_bench.cpp.
if(TARGET tolvern_sound)
  add_executable(psg_bench ${CMAKE_CURRENT_LIST_DIR}/psg_bench.cpp)
  target_link_libraries(psg_bench PRIVATE tolvern_sound benchmark::benchmark)
endif()
