# USB joysticks and the input configuration screens of the option menu.
target_sources(tolvern_frontend PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/input_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remap_buttons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/usbjoy.cpp
)
