# The front end around a game: run-wide state, options, game set-up and loop,
# in-game screen, input and messages, menu drawing, pictures and artwork.
target_sources(tolvern_frontend PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/artwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/osd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_blit16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen.cpp
)
target_link_libraries(tolvern_frontend PUBLIC tolvern_machine tolvern_sound tolvern_handheld PkgConfig::PNG)

# The battery indicator is the one difference between the two programs: each
# links one of these (screen.cpp and input.cpp call its hooks).
add_library(tolvern_battery STATIC ${CMAKE_CURRENT_LIST_DIR}/battery.cpp)
add_library(tolvern_nobattery STATIC ${CMAKE_CURRENT_LIST_DIR}/battery_none.cpp)
foreach(variant tolvern_battery tolvern_nobattery)
  target_include_directories(${variant} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${variant} PUBLIC tolvern_handheld)
endforeach()
# Clang's constant evaluator gives up after a million steps by default; the
# splash picture takes about two million to build.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/artwork.cpp PROPERTIES COMPILE_OPTIONS -fconstexpr-steps=10000000)
endif()
