# Runs a program and fails unless its standard output equals a file byte for byte.
# Usage: cmake -DPROGRAM=<path> -DEXPECTED=<file> -DACTUAL=<file> -P compare_output.cmake
execute_process(COMMAND "${PROGRAM}" OUTPUT_FILE "${ACTUAL}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed with status ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${ACTUAL}" "${EXPECTED}"
  RESULT_VARIABLE different)
if(different)
  execute_process(COMMAND diff -u "${EXPECTED}" "${ACTUAL}")
  message(FATAL_ERROR "the output of ${PROGRAM} (${ACTUAL}) differs from ${EXPECTED}")
endif()
