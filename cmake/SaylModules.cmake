# One static library per module, with its tests beside the code.
#
#   sayl_module(NAME SOURCES a.cpp b.cpp DEPS other_module Qt6::Core)
#   sayl_test(NAME SOURCES a_test.cpp DEPS module [MAIN qt|gui] [LABELS e2e])
#
# A test target links platform/testing's plain GoogleTest main unless MAIN asks for one that runs
# the tests inside a Qt application: `qt` inside a QCoreApplication (code that needs an event
# loop), `gui` inside a QApplication on the offscreen platform (windows and view models). CTest
# runs each of its test suites as one test (see SaylTestSuites.cmake), with the LABELS given.
#
# Each target compiles its files in batches of eight, one compile per batch (CMake's unity
# build): the heavy headers (the standard library, Qt, QCoro, GoogleTest) and the templates
# they instantiate are parsed once per batch rather than once per file. A batch is one file to
# the compiler, so the file-local names of a target's files must not clash: name a helper after
# its job (`keyEventSourceLogger()`, not `logger()`), share a repeated helper through a header,
# and give a test file whose cases use short names of their own (letters as token ids) a
# namespace named after it. Inside a namespace that has its own `testing`, GoogleTest is
# `::testing::`. The `plain` preset compiles every file on its own, to show a file that only
# builds inside its batch.

include(SaylTestSuites)

option(SAYL_UNITY_BUILD "Compile each target's files in batches" ON)

function(_sayl_unity_build name)
  if(SAYL_UNITY_BUILD)
    # g++ takes the files of a batch for headers and warns about their anonymous-namespace types
    # in templates, which is harmless there.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# The code of the tests themselves (the GoogleTest and GoogleMock machinery, fixtures, scripted
# doubles) compiles without optimisation: that costs a tenth less compile time than -O1 and the
# tests run no slower, because what they run heavily is the code under test, which its libraries
# compile fully optimised.
function(sayl_compile_as_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O0>)
endfunction()

# Definitions that hold a path of this clone (its source or build folder) go on the files that
# read them, not on the whole target: a clone in another folder then misses the compiler cache on
# those files alone. CMake compiles such a file outside the target's batches.
#
#   sayl_path_definitions(target FILES a.cpp DEFINITIONS NAME="${CMAKE_SOURCE_DIR}/...")
function(sayl_path_definitions target)
  cmake_parse_arguments(ARG "" "" "FILES;DEFINITIONS" ${ARGN})
  set_property(SOURCE ${ARG_FILES} TARGET_DIRECTORY ${target}
               APPEND PROPERTY COMPILE_DEFINITIONS ${ARG_DEFINITIONS})
endfunction()

# Qt's meta-object compiler runs only on the targets whose own files declare meta-objects
# (Q_OBJECT, Q_GADGET, Q_NAMESPACE in a source or in the header beside it). On any other target its
# scan and the mocs_compilation.cpp it generates cost a compile of the precompiled headers for
# nothing, and there are many such targets.
function(_sayl_meta_objects name)
  foreach(source IN LISTS ARGN)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX REPLACE "\\.cpp$" ".h" header "${path}")
    foreach(file IN ITEMS "${path}" "${header}")
      if(EXISTS "${file}")
        file(STRINGS "${file}" declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(declarations)
          set_target_properties(${name} PROPERTIES AUTOMOC ON)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

function(sayl_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} ${ARG_DEPS})
  _sayl_unity_build(${name})
  _sayl_meta_objects(${name} ${ARG_SOURCES})
endfunction()

# A program of the build folder reads the source tree's resources, which the note beside it names
# (platform/files/installation.h); the programs are built in the folder of their CMakeLists.txt.
# No install copies the note, so an installed program reads only what its install holds.
#   sayl_note_build_tree_resources()
function(sayl_note_build_tree_resources)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/build-tree-resources
       CONTENT "${PROJECT_SOURCE_DIR}/resources\n")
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
  _sayl_unity_build(${name})
  _sayl_meta_objects(${name} ${ARG_SOURCES})
  sayl_compile_as_test_code(${name})
  sayl_note_build_tree_resources()
  sayl_add_test_suites(${name} LABELS ${ARG_LABELS})
endfunction()
