# The scanline renderer: tile cache, line routines, palette and the frame driver.
target_sources(tolvern_machine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/render_background.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_sprites.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tile_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video.cpp
)
