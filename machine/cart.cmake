# Cartridge loading: plain and zipped images, the title database, the quirk table.
target_sources(tolvern_machine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/quirk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rom_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rom_zip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/romdb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/romdb_table.cpp
)
target_link_libraries(tolvern_machine PUBLIC PkgConfig::ZLIB PkgConfig::MINIZIP)
