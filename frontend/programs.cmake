# The two programs: the same sources, one with the battery indicator and one
# without. On a PC the virtual handheld (host/) is their platform.
set(tolvern_platform_library)
if(TOLVERN_PLATFORM STREQUAL "host")
  set(tolvern_platform_library ,tolvern_host)
endif()
foreach(program tolvern tolvern-nobattery)
  if(program STREQUAL "tolvern")
    set(indicator tolvern_battery)
  else()
    set(indicator tolvern_nobattery)
  endif()
  add_executable(${program} ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(${program} PRIVATE
    "$<LINK_GROUP:RESCAN,tolvern_frontend,${indicator},tolvern_machine,tolvern_sound,tolvern_handheld,tolvern_z80${tolvern_platform_library}>")
endforeach()
