# The console core: memory map and mappers, machine record and ports, VDP,
# frame loop, save states and battery RAM.
target_sources(tolvern_machine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vdp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vdp_counters.cpp
)
# The machine calls into the sound chips, the hardware palette and the front
# end's settings and messages; each library joins once it exists.
target_link_libraries(tolvern_machine PUBLIC tolvern_z80)
foreach(library tolvern_sound tolvern_handheld)
  if(TARGET ${library})
    target_link_libraries(tolvern_machine PUBLIC ${library})
  endif()
endforeach()
# The front end's library is defined after this folder; it always has a fragment.
if(EXISTS ${CMAKE_SOURCE_DIR}/frontend/CMakeLists.txt)
  target_link_libraries(tolvern_machine PUBLIC tolvern_frontend)
endif()
