# Audio glue, per-line step and mixer.
target_sources(tolvern_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/audio.cpp)
