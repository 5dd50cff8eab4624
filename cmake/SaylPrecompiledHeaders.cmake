# Precompiled headers for the headers nearly every file of a kind parses again: the standard
# library, GoogleTest and GoogleMock in the tests, Qt's core and QCoro in the Qt-backed layers and
# the application. A handful of precompiled headers serve the whole tree: each is made once, by a
# small donor target, and the other targets reuse it (REUSE_FROM), so a target costs no extra
# compile. g++ accepts a precompiled header only where it was made with the same code model
# (-fPIC or -fPIE) and the same definitions of the macros it reads, so there is one donor per
# kind of target:
#
#   std      libraries without Qt                       the standard library
#   std_exe  programs without Qt or GoogleTest           the standard library
#   test     tests without Qt                            + GoogleTest, GoogleMock
#   qt       libraries and programs on Qt (-fPIC both)   + QtCore, QCoro
#   qt_test  tests on Qt and Qt test support             + QtCore, QCoro, GoogleTest, GoogleMock
#
# Every target of the two test kinds (the tests and the test-support libraries) and their donors
# compile at the tests' optimisation level (sayl_compile_as_test_code): g++ may crash on a precompiled
# header made at another optimisation level.
#
# A target that includes the ONNX Runtime C++ API adds it through sayl_precompile_onnxruntime().
# A target built against another C++ standard (OpenFst's sources build as C++17) or marked
# SAYL_NO_PCH keeps compiling its headers itself.
#
# The precompiled headers make what a file includes look present even where it forgot it; the
# `plain` preset builds without them and shows such a file.
option(SAYL_PCH "Precompile the heavy common headers" ON)

# With a compiler cache in front of g++, the cache preprocesses each file to hash it;
# -fpch-preprocess lets that preprocessing read a precompiled header (it changes nothing else).
# libpulse's compile flags define _REENTRANT, which the C library reads (and, under g++'s
# _GNU_SOURCE, ignores); defined everywhere, it no longer splits the files into two kinds.
if(SAYL_PCH AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  add_compile_definitions(_REENTRANT)
endif()

set(SAYL_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdlib> <cstring>
  <exception> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional>
  <set> <span> <stdexcept> <string> <string_view> <system_error> <thread> <utility> <vector>)
set(SAYL_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
set(SAYL_PCH_QT <QCoreApplication> <QObject> <QPointer> <QString> <QTimer> <QCoro/QCoroTask>)

set(SAYL_PCH_ONNXRUNTIME <onnxruntime_cxx_api.h>)

# For a library whose files include the ONNX Runtime C++ API: its own precompiled header, the
# standard library's and the API's.
function(sayl_precompile_onnxruntime target)
  set_property(TARGET ${target} PROPERTY SAYL_PCH_OWN_HEADERS ${SAYL_PCH_STD}
                                                           ${SAYL_PCH_ONNXRUNTIME})
endfunction()

# The donors. Each compiles one empty file, with the flags of its kind of target.
function(_sayl_pch_donor name)
  cmake_parse_arguments(ARG "PIE" "" "HEADERS;LINK" ${ARGN})
  set(source "${CMAKE_BINARY_DIR}/pch/${name}.cpp")
  if(NOT EXISTS "${source}")
    file(WRITE "${source}" "// The donor of the ${name} precompiled header.\n")
  endif()
  add_library(sayl_pch_${name} OBJECT "${source}")
  target_link_libraries(sayl_pch_${name} PRIVATE ${ARG_LINK})
  if(ARG_PIE)
    set_target_properties(sayl_pch_${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(sayl_pch_${name} PRIVATE -fPIE)
  endif()
  target_precompile_headers(sayl_pch_${name} PRIVATE ${ARG_HEADERS})
endfunction()

# g++ 12 forgets, for code it read from a precompiled header, that the code came from a system
# header, and reports libstdc++'s own false findings about the buffers of std::string (at -O2)
# as if they were ours. The `plain` preset keeps these warnings for our code.
function(_sayl_pch_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
endfunction()

# Whether `target` links `wanted`, directly or through the libraries it links.
function(_sayl_links target wanted result)
  set(seen "")
  set(pending ${target})
  set(found OFF)
  while(pending AND NOT found)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    if(current STREQUAL wanted)
      set(found ON)
      break()
    endif()
    get_target_property(type ${current} TYPE)
    get_target_property(imported ${current} IMPORTED)
    set(links "")
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      # Generator expressions (for example $<LINK_ONLY:...>) name their target inside.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
      if(link AND NOT link MATCHES "NOTFOUND$" AND NOT link MATCHES "^\\$<")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

function(_sayl_targets_in directory result)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _sayl_targets_in(${child} child_targets)
    list(APPEND targets ${child_targets})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Gives every C++20 library and program of the tree the precompiled header of its kind. Called
# once, after every target is defined.
function(sayl_precompile_headers)
  if(NOT SAYL_PCH OR CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  _sayl_targets_in(${CMAKE_SOURCE_DIR} targets)
  set(kinds "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(standard ${target} CXX_STANDARD)
    get_target_property(opted_out ${target} SAYL_NO_PCH)
    get_target_property(sources ${target} SOURCES)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR opted_out
       OR (standard AND NOT standard EQUAL 20) OR NOT sources MATCHES "\\.cpp(;|$)")
      continue()
    endif()
    _sayl_links(${target} Qt6::Core qt)
    _sayl_links(${target} GTest::gtest gtest)
    if(qt AND gtest)
      set(kind qt_test)
    elseif(qt)
      set(kind qt)
    elseif(gtest AND type STREQUAL "EXECUTABLE")
      set(kind test)
    elseif(type STREQUAL "EXECUTABLE")
      set(kind std_exe)
    else()
      set(kind std)
    endif()
    get_target_property(own_headers ${target} SAYL_PCH_OWN_HEADERS)
    if(own_headers)
      target_precompile_headers(${target} PRIVATE ${own_headers})
      _sayl_pch_warnings(${target})
      continue()
    endif()
    list(APPEND kinds ${kind})
    list(APPEND consumers_${kind} ${target})
  endforeach()
  list(REMOVE_DUPLICATES kinds)

  foreach(kind IN LISTS kinds)
    if(kind STREQUAL "std")
      _sayl_pch_donor(std HEADERS ${SAYL_PCH_STD})
    elseif(kind STREQUAL "std_exe")
      _sayl_pch_donor(std_exe PIE HEADERS ${SAYL_PCH_STD})
    elseif(kind STREQUAL "test")
      _sayl_pch_donor(test PIE HEADERS ${SAYL_PCH_STD} ${SAYL_PCH_TEST}
                      LINK GTest::gtest GTest::gmock)
    elseif(kind STREQUAL "qt")
      _sayl_pch_donor(qt HEADERS ${SAYL_PCH_STD} ${SAYL_PCH_QT} LINK Qt6::Core QCoro6::Core)
    elseif(kind STREQUAL "qt_test")
      _sayl_pch_donor(qt_test HEADERS ${SAYL_PCH_STD} ${SAYL_PCH_QT} ${SAYL_PCH_TEST}
                      LINK Qt6::Core QCoro6::Core GTest::gtest GTest::gmock)
    endif()
    foreach(target IN LISTS consumers_${kind})
      target_precompile_headers(${target} REUSE_FROM sayl_pch_${kind})
      _sayl_pch_warnings(${target})
    endforeach()
    if(kind MATCHES "test$")
      foreach(target IN LISTS consumers_${kind} ITEMS sayl_pch_${kind})
        sayl_compile_as_test_code(${target})
      endforeach()
    endif()
  endforeach()
endfunction()
