# Fails when a text of the windows has no translation in the given translation file.
# lupdate brings a copy of the translation file up to date with the sources, so that a text added to the
# code but not to the file shows up too; the copy must then hold no entry that is unfinished (no
# translation yet, or one that was never accepted) and none that is vanished or obsolete (the file holds a
# text that the code no longer has).
# Arguments: LUPDATE, TS_FILE, SOURCES (a file listing the sources), OPTIONS (lupdate's options, separated by |),
# WORK_DIR.
foreach(argument LUPDATE TS_FILE SOURCES WORK_DIR)
  if(NOT ${argument})
    message(FATAL_ERROR "check_translations: ${argument} is not given")
  endif()
endforeach()

string(REPLACE "|" ";" OPTIONS "${OPTIONS}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(name "${TS_FILE}" NAME)
set(copy "${WORK_DIR}/${name}")
configure_file("${TS_FILE}" "${copy}" COPYONLY)

execute_process(COMMAND "${LUPDATE}" ${OPTIONS} "@${SOURCES}" -ts "${copy}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${result}):\n${output}${errors}")
endif()
message(STATUS "lupdate: ${output}")

file(READ "${copy}" text)
string(REGEX MATCHALL "<message( numerus=\"yes\")?>([^<]|<[^/]|</[^m])*<translation type=\"(unfinished|vanished|obsolete)\"" faults "${text}")
if(NOT faults)
  message(STATUS "every text of ${name} has its translation")
  return()
endif()
set(report "")
foreach(fault IN LISTS faults)
  string(REGEX MATCH "type=\"([a-z]+)\"" ignored "${fault}")
  set(state "${CMAKE_MATCH_1}")
  string(REGEX MATCH "<source>([^<]*)</source>" ignored "${fault}")
  string(APPEND report "  ${state}: ${CMAKE_MATCH_1}\n")
endforeach()
list(LENGTH faults count)
message(FATAL_ERROR "${count} text(s) of ${name} need work (build the target update_translations, then "
                    "translate them with Qt Linguist or by hand):\n${report}")
