# Runs the reference for one recorded run and compares its three files with the recording.
# -DREFERENCE=program -DNAME=seed<S>_<pop_size>_<mutation>_<new_pop>_<iteration>
# -DGOLDEN=folder of the recordings -DWORK=scratch folder
# -DEMULATOR=the command that runs a cross build's program, its words joined by '|' (or empty)
if(NOT NAME MATCHES "^seed([0-9]+)_([0-9]+)_([0-9]+)_([0-9]+)_(-?[0-9]+)$")
  message(FATAL_ERROR "${NAME}: not a recorded run's name")
endif()
set(args ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${REFERENCE} ${args} ${WORK}/${NAME} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${REFERENCE} ${args} failed: ${status}")
endif()
foreach(ext out log trace)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${NAME}.${ext} ${GOLDEN}/${NAME}.${ext}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${NAME}.${ext}: the reference gives other bytes than ${GOLDEN}/${NAME}.${ext}"
                        " (diff ${WORK}/${NAME}.${ext} ${GOLDEN}/${NAME}.${ext})")
  endif()
endforeach()
