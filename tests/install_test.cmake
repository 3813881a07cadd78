# Installs the build tree into a fresh prefix, then configures, builds and runs the consumer
# project against it and runs the installed vornc.
# Usage: cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DSOURCE_DIR=<consumer>
#              -DGENERATOR=<gen> -DCOMPILER=<c++> -DFLAGS=<flags> -P install_test.cmake
set(prefix ${WORK_DIR}/prefix)
set(consumer ${WORK_DIR}/consumer)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file include/vorn/codegen/graph.hpp include/vorn/exchange/exchange.hpp
             include/vorn/support/tagged.hpp lib/cmake/vorn_codegen/vorn_codegenConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${consumer} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_CXX_FLAGS=${FLAGS} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${consumer})
run(${consumer}/consumer)
if(NOT output STREQUAL "cost 12, 6 shards, br word 43300000\n")
  message(FATAL_ERROR "unexpected consumer output: ${output}")
endif()

run(${prefix}/bin/vornc --help)
if(NOT output MATCHES "--emit")
  message(FATAL_ERROR "unexpected vornc --help output: ${output}")
endif()
