# How a test program joins the build and the test run.
#
#   suite_test_program(TARGET [OWN_HEADERS <header>...])
#                                compile options and precompiled headers of test code; a target
#                                whose compile flags differ from the others' (Qt's -fPIC) gets
#                                its own precompiled headers, with OWN_HEADERS besides
#   suite_gtest(TARGET PREFIX <folder.> LABEL cpu|wait [OWN_HEADERS ...] [PROPERTIES ...])
#                                suite_test_program, then every test case of TARGET
#                                registered with ctest under the prefix, with its label
#   suite_test(NAME <folder.name> LABEL cpu|wait COMMAND ...)   a test that is not GoogleTest
#
# Every ctest name starts with its folder's path, dots for slashes ("porter.jex."), so that
# `ctest -R '^porter\.jex\.'` picks one folder.
#
# Labels say how a test spends its time, and so how many may run at once:
#   cpu   in-process and computing: at most one per core. `scripts/test --quick` runs these.
#   wait  starts programs or the simulated organizer and mostly waits on lines, processes and
#         time-outs: several per core (SUITE_WAITING_TESTS_PER_CORE).
# A cpu test claims that many of ctest's slots (PROCESSORS), so one `ctest -j` of
# cores x SUITE_WAITING_TESTS_PER_CORE keeps both kinds in their limits in the same run.
include_guard(GLOBAL)

set(SUITE_WAITING_TESTS_PER_CORE 4)
cmake_host_system_information(RESULT SUITE_CORES QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR SUITE_TEST_JOBS "${SUITE_CORES} * ${SUITE_WAITING_TESTS_PER_CORE}")
# scripts/test runs ctest with this many jobs.
file(WRITE ${CMAKE_BINARY_DIR}/test-jobs "${SUITE_TEST_JOBS}\n")

# Test code is built without optimization: it spends its time in the product's code and in
# waits, and at -O2 with debug information it takes three times as long to compile (ten times
# under the sanitizers). The product's own code keeps the build type's flags.
set(suite_test_options)
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  set(suite_test_options -O0)
endif()

# With GCC a file that uses a precompiled header is cached by ccache only when its
# preprocessed form names the header (ccache's rule); the option changes nothing else.
set(SUITE_PCH_OPTIONS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(SUITE_PCH_OPTIONS -fpch-preprocess)
endif()

# The headers every test file reads, parsed once for all test programs.
set(suite_test_headers
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <chrono> <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory>
  <optional> <sstream> <string> <thread> <vector>)
if(BUILD_TESTING AND NOT TARGET suite_test_headers)
  add_executable(suite_test_headers ${CMAKE_CURRENT_LIST_DIR}/test_headers.cpp)
  target_link_libraries(suite_test_headers PRIVATE GTest::gtest GTest::gmock)
  target_compile_options(suite_test_headers PRIVATE ${suite_test_options} ${SUITE_PCH_OPTIONS})
  target_precompile_headers(suite_test_headers PRIVATE ${suite_test_headers})
endif()

function(suite_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OWN_HEADERS")
  target_compile_options(${target} PRIVATE ${suite_test_options} ${SUITE_PCH_OPTIONS})
  if(arg_OWN_HEADERS)
    target_precompile_headers(${target} PRIVATE ${suite_test_headers} ${arg_OWN_HEADERS})
  elseif(TARGET suite_test_headers)
    target_precompile_headers(${target} REUSE_FROM suite_test_headers)
  endif()
endfunction()

function(suite_label_properties label out)
  if(label STREQUAL "cpu")
    set(${out} LABELS cpu PROCESSORS ${SUITE_WAITING_TESTS_PER_CORE} PARENT_SCOPE)
  elseif(label STREQUAL "wait")
    set(${out} LABELS wait PARENT_SCOPE)
  else()
    message(FATAL_ERROR "a test's label is cpu or wait, not '${label}'")
  endif()
endfunction()

function(suite_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;LABEL" "OWN_HEADERS;PROPERTIES")
  if(NOT arg_PREFIX MATCHES "\\.$")
    message(FATAL_ERROR "${target}: PREFIX names the folder and ends with a dot")
  endif()
  suite_test_program(${target} OWN_HEADERS ${arg_OWN_HEADERS})
  suite_label_properties("${arg_LABEL}" label_properties)
  # The names carry each row's own name, never a parameter's bytes, so that they stay the same
  # from build to build (ctest orders a run by the times it kept under those names).
  gtest_discover_tests(${target} TEST_PREFIX ${arg_PREFIX} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ${label_properties} ${arg_PROPERTIES})
endfunction()

function(suite_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;LABEL" "COMMAND;PROPERTIES")
  add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND})
  suite_label_properties("${arg_LABEL}" label_properties)
  set_tests_properties(${arg_NAME} PROPERTIES ${label_properties} ${arg_PROPERTIES})
endfunction()
