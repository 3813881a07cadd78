# Compiler flags shared by every target of the project.

add_library(vorn_options INTERFACE)
target_compile_options(vorn_options INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  # GCC 12 reports moves of std::variant alternatives as uninitialised at -O2 (a known
  # false positive); the sanitizer build and -Wuninitialized still catch real cases.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  # GCC 12 at -O3 (the Release build) reports std::string::replace inlined into the model
  # lexer as an overlapping memcpy of 2^63 bytes (another known false positive).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
  $<$<BOOL:${VORN_WARNINGS_AS_ERRORS}>:-Werror>)

if(VORN_SANITIZE)
  set(vorn_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(vorn_options INTERFACE ${vorn_sanitizers})
  target_link_options(vorn_options INTERFACE ${vorn_sanitizers})
endif()

# The fuzz targets need Clang's libFuzzer. Every target is then compiled with libFuzzer's
# coverage instrumentation, so that the fuzzers are guided by the libraries' branches; the
# sanitizer runtimes provide the coverage callbacks to the executables that are no fuzzers.
set(VORN_FUZZERS OFF)
if(VORN_BUILD_FUZZERS)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(VORN_FUZZERS ON)
    target_compile_options(vorn_options INTERFACE -fsanitize=fuzzer-no-link)
    target_link_options(vorn_options INTERFACE -fsanitize=fuzzer-no-link)
  else()
    message(STATUS "The fuzz targets need Clang; they are not built with ${CMAKE_CXX_COMPILER_ID}")
  endif()
endif()

# vorn_add_unit_tests(<target> <sources...> LIBRARIES <libs...>)
# One GoogleTest executable whose cases ctest runs one by one.
function(vorn_add_unit_tests target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main vorn_options)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
