# Stand-ins for the USB joysticks and the input configuration until those units exist;
# they leave with this fragment and pending.cpp.
target_sources(tolvern_frontend PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pending.cpp)
