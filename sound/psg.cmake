# The tone and noise generator.
target_sources(tolvern_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/psg.cpp)
