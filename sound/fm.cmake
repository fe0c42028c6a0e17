# FM glue and register file. A core is dispatched to only once it exists: its
# header is in the tree and its library is defined.
target_sources(tolvern_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fm.cpp)
foreach(core a b)
  string(TOUPPER ${core} letter)
  if(TARGET tolvern_fm_${core} AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/fm_${core}/fm_${core}.h)
    target_sources(tolvern_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fm_core_${core}.cpp)
    target_compile_definitions(tolvern_sound PRIVATE TOLVERN_HAVE_FM_CORE_${letter}=1)
    target_link_libraries(tolvern_sound PUBLIC tolvern_fm_${core})
  endif()
endforeach()
