# Checks the README's "Compile a model" section: the model shown is models/layers.vorn without
# its comment lines, and the vornc command shown prints exactly the output shown.
# Usage: cmake -DSOURCE_DIR=<project> -DVORNC=<vornc> -P readme_test.cmake
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "## Compile a model" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README.md has no \"Compile a model\" section")
endif()
string(SUBSTRING "${readme}" ${start} -1 rest)

# The first three code blocks of the section: the model, the command, its output.
foreach(index RANGE 2)
  string(REGEX MATCH "```[a-z]*\n" fence "${rest}")
  string(FIND "${rest}" "${fence}" open)
  string(LENGTH "${fence}" fence_length)
  math(EXPR body_start "${open} + ${fence_length}")
  string(SUBSTRING "${rest}" ${body_start} -1 rest)
  string(FIND "${rest}" "```\n" close)
  string(SUBSTRING "${rest}" 0 ${close} block_${index})
  math(EXPR after "${close} + 4")
  string(SUBSTRING "${rest}" ${after} -1 rest)
endforeach()

file(READ ${SOURCE_DIR}/models/layers.vorn model)
string(REGEX REPLACE "(^|\n)#[^\n]*" "" model "${model}")
string(REGEX REPLACE "^\n+" "" model "${model}")
string(REGEX REPLACE "\n\n\n+" "\n\n" model "${model}")
if(NOT model STREQUAL block_0)
  message(FATAL_ERROR "the README's model differs from models/layers.vorn:\n${block_0}")
endif()

string(STRIP "${block_1}" command)
string(REGEX REPLACE "^build/default/tools/vornc/vornc " "" arguments "${command}")
separate_arguments(arguments UNIX_COMMAND "${arguments}")
execute_process(COMMAND ${VORNC} ${arguments} WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the README's command failed with status ${status}")
endif()
if(NOT output STREQUAL block_2)
  message(FATAL_ERROR "the README's command prints:\n${output}\nnot what the README shows:\n${block_2}")
endif()
