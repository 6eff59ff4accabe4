# Fails when a vector kernel unit defines an inline function or a template instance that a
# unit compiled for another instruction set could define too: the linker keeps one copy of
# each, and the vector unit's would then run on every processor. Every weak symbol such a unit
# defines must name its own value types (OWN, a pattern), for which no other unit instantiates
# anything.
# OBJECTS: the libraries' object files, UNITS: the vector units' source names, each joined
# with "|".
string(REPLACE "|" ";" objects "${OBJECTS}")
string(REPLACE "|" ";" units "${UNITS}")
set(checked 0)
foreach(object IN LISTS objects)
  get_filename_component(file ${object} NAME)
  foreach(unit IN LISTS units)
    if(file STREQUAL "${unit}.o" OR file STREQUAL "${unit}.obj")
      execute_process(COMMAND ${NM} -C --defined-only ${object} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${object}")
      endif()
      string(REGEX MATCHALL "[^\n]+" lines "${listing}")
      foreach(line IN LISTS lines)
        # Position-independent code (for the Python module) refers to the C++ library's
        # personality routine through DW.ref.__gxx_personality_v0: data, the same in every unit.
        if(line MATCHES " DW\\.ref\\.__gxx_personality_v0$")
          continue()
        endif()
        if(line MATCHES "^[0-9a-fA-F]* [WVu] (.*)$" AND NOT CMAKE_MATCH_1 MATCHES "${OWN}")
          message(SEND_ERROR "${unit} defines a shared symbol: ${CMAKE_MATCH_1}")
        endif()
      endforeach()
      math(EXPR checked "${checked} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH units wanted)
if(NOT checked EQUAL wanted)
  message(FATAL_ERROR "found ${checked} of the ${wanted} units ${units}")
endif()
