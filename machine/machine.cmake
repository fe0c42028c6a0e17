# The console core: memory map and mappers, machine record and ports, VDP,
# frame loop, save states and battery RAM.
target_sources(tolvern_machine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mem.cpp
)
target_link_libraries(tolvern_machine PUBLIC tolvern_z80)
