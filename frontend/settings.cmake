# The settings record and the settings files.
target_sources(tolvern_frontend PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
)
target_link_libraries(tolvern_frontend PUBLIC tolvern_machine)
