# The tone and noise generator: registers and state blocks, and its samples.
target_sources(tolvern_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/psg.cpp ${CMAKE_CURRENT_LIST_DIR}/psg_render.cpp)
