# Stand-ins for the ROM browser and the USB joysticks until those units exist;
# they leave with this fragment and pending.cpp.
target_sources(tolvern_frontend PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pending.cpp)
