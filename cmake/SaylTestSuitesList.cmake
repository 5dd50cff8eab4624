# Run by CTest (see SaylTestSuites.cmake): lists a GoogleTest program's suites and writes one
# add_test per suite into OUTPUT.

function(sayl_list_test_suites)
  cmake_parse_arguments(ARG "" "PROGRAM;EXECUTABLE;WORKING_DIRECTORY;OUTPUT;TIMEOUT_FACTOR"
                        "LABELS" ${ARGN})
  math(EXPR listing_limit "60 * ${ARG_TIMEOUT_FACTOR}")
  execute_process(
    COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
    TIMEOUT ${listing_limit}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${result}):\n"
                        "${listing}\n${errors}")
  endif()

  # A suite is a line at the start of the listing that ends in its name and a dot, perhaps with a
  # comment naming the type parameter; its cases follow indented.
  # Square brackets and semicolons (in the printed parameters of a case) would upset CMake's
  # lists; no suite name holds one.
  string(REGEX REPLACE "[][;]" "_" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      set(name "${ARG_PROGRAM}:${suite}")
      string(APPEND script
        "add_test([==[${name}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES\n"
        "  WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==]\n"
        "  LABELS [==[${ARG_LABELS}]==]\n"
        "  ENVIRONMENT [==[SAYL_TEST_TIMEOUT_FACTOR=${ARG_TIMEOUT_FACTOR}]==]\n"
        "  SKIP_REGULAR_EXPRESSION [==[Every selected test skipped itself]==])\n")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
      endif()
    elseif(NOT line STREQUAL "" AND NOT line MATCHES "^  ")
      # Not a case of the suite above either: a suite this reader would miss is an error, not a
      # suite left out.
      message(FATAL_ERROR "${ARG_EXECUTABLE} --gtest_list_tests printed a line that names no "
                          "suite: \"${line}\"")
    endif()
  endforeach()
  if(script STREQUAL "")
    message(FATAL_ERROR "${ARG_EXECUTABLE} lists no tests:\n${listing}")
  endif()
  file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
