# Replays INPUT through the rom_list harness REPLAY with its temporary folder
# WORK, which holds a cartridge the browser can reach from the harness's
# start folder: afterwards WORK holds that cartridge alone, as before.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/keep.sms "a cartridge outside the harness's folder")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK} ${REPLAY} ${INPUT} RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the harness failed: ${status}")
endif()
file(GLOB left RELATIVE ${WORK} ${WORK}/*)
if(NOT left STREQUAL "keep.sms")
  message(FATAL_ERROR "the folder above the harness's own holds \"${left}\", not keep.sms alone")
endif()
file(REMOVE_RECURSE ${WORK})
