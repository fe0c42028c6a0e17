# The Z80 core's speed: emulated MHz for unprefixed and prefixed instruction mixes.
add_executable(z80_benchmark ${CMAKE_CURRENT_LIST_DIR}/z80_benchmark.cpp)
target_link_libraries(z80_benchmark PRIVATE tolvern_z80 benchmark::benchmark)
