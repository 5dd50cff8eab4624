# One static library per module, with its tests beside the code.
#
#   sayl_module(NAME SOURCES a.cpp b.cpp DEPS other_module Qt6::Core)
#   sayl_test(NAME SOURCES a_test.cpp DEPS module [MAIN qt|gui])
#
# A test target links GoogleTest's main unless MAIN asks for one of platform/testing's:
# `qt` runs the tests inside a QCoreApplication (code that needs an event loop), `gui` inside a
# QApplication on the offscreen platform (windows and view models).

function(sayl_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} ${ARG_DEPS})
endfunction()

function(sayl_test name)
  if(NOT SAYL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_MAIN STREQUAL "qt")
    target_link_libraries(${name} PRIVATE sayl_qt_test_main)
  elseif(ARG_MAIN STREQUAL "gui")
    target_link_libraries(${name} PRIVATE sayl_gui_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
