# The menus of menu mode: the ROM list and its cache, the browser, the option
# menu and the marquee selector.
target_sources(tolvern_frontend PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/browser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/marquee_select.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/option_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rom_list.cpp
)
