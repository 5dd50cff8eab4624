# One static library per module, with its tests beside the code.
#
#   sayl_module(NAME SOURCES a.cpp b.cpp DEPS other_module Qt6::Core)
#   sayl_test(NAME SOURCES a_test.cpp DEPS module [MAIN qt|gui] [LABELS e2e])
#
# A test target links platform/testing's plain GoogleTest main unless MAIN asks for one that runs
# the tests inside a Qt application: `qt` inside a QCoreApplication (code that needs an event
# loop), `gui` inside a QApplication on the offscreen platform (windows and view models). CTest
# runs each of its test suites as one test (see SaylTestSuites.cmake), with the LABELS given.

include(SaylTestSuites)

function(sayl_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} ${ARG_DEPS})
endfunction()

function(sayl_test name)
  if(NOT SAYL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_MAIN STREQUAL "qt")
    target_link_libraries(${name} PRIVATE sayl_qt_test_main)
  elseif(ARG_MAIN STREQUAL "gui")
    target_link_libraries(${name} PRIVATE sayl_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE sayl_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  sayl_add_test_suites(${name} LABELS ${ARG_LABELS})
endfunction()
