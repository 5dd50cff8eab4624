# Registers a GoogleTest program with CTest as one test per test suite of the program:
#
#   sayl_add_test_suites(sayl_recorder_test LABELS e2e)
#
# gives the tests "sayl_recorder_test:AudioRecorderTest", "sayl_recorder_test:TapWriterTest", ...,
# each running `sayl_recorder_test --gtest_filter=<suite>.*`. A suite's cases share one process, so
# what a program starts once for all its tests (a private X server, sound server or session bus)
# is started once per suite rather than once per case, while CTest still runs the suites in
# parallel and a failure's output names the failing case.
#
# The suites are listed when CTest starts (the program is run with --gtest_list_tests whenever it
# is newer than the list), as gtest_discover_tests does in its PRE_TEST mode. Every test carries
# the labels given here and the program's name as a label, so `ctest -L <program>` runs one
# program, and finds the build's SAYL_TEST_TIMEOUT_FACTOR in its environment, by which its waits
# for events (platform/testing/event_limit.h) grow. A suite whose every case skipped itself is reported as skipped: the test mains of
# platform/testing print a line that says so.

set(SAYL_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/SaylTestSuitesList.cmake")

function(sayl_add_test_suites target)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(include_file "${base}_suites_include.cmake")
  set(tests_file "${base}_suites.cmake")
  set(labels ${target} ${ARG_LABELS})
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${tests_file}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"${tests_file}\" IS_NEWER_THAN \"${SAYL_TEST_SUITES_SCRIPT}\")\n"
    "    include(\"${SAYL_TEST_SUITES_SCRIPT}\")\n"
    "    sayl_list_test_suites(\n"
    "      PROGRAM [==[${target}]==]\n"
    "      EXECUTABLE [==[$<TARGET_FILE:${target}>]==]\n"
    "      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      LABELS [==[${labels}]==]\n"
    "      TIMEOUT_FACTOR [==[${SAYL_TEST_TIMEOUT_FACTOR}]==]\n"
    "      OUTPUT [==[${tests_file}]==])\n"
    "  endif()\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Hands the build's SAYL_TEST_TIMEOUT_FACTOR to tests added with add_test in the calling folder,
# whose own limits grow with it as the suites' do:
#
#   sayl_hand_timeout_factor(InstallTest)
function(sayl_hand_timeout_factor)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT
               "SAYL_TEST_TIMEOUT_FACTOR=${SAYL_TEST_TIMEOUT_FACTOR}")
endfunction()
