# The mixer: stereo pairs per second, bench/mixer_bench.cpp.
if(TARGET tolvern_sound)
  add_executable(mixer_bench ${CMAKE_CURRENT_LIST_DIR}/mixer_bench.cpp)
  target_link_libraries(mixer_bench PRIVATE tolvern_sound benchmark::benchmark)
endif()
