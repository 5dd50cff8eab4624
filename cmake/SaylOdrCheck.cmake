# The One Definition Rule across a whole program: two different classes of one name (two files each
# defining `corvane::Range` with other members, say) compile and link without a word, and the
# program then uses one's layout for the other's objects. g++ sees that only when it has every
# file's intermediate code at once, in a link-time optimisation.
#
# With SAYL_ODR_CHECK on, every file is compiled with its intermediate code beside its machine
# code; the ordinary links use the machine code alone (-fno-lto), so they cost what they always
# did. `sayl_add_odr_check(sayl)` adds a step that merges the intermediate code of the program's
# own files and libraries into one relocatable object, which is where g++ compares the types; it
# optimises and generates nothing, so it takes a fraction of a real link-time optimisation, and a
# violation fails the build (cmake/sayl_odr_check_run.cmake). The `plain` preset turns it on.
option(SAYL_ODR_CHECK "Check the One Definition Rule across the application at link time (g++)"
       OFF)

if(SAYL_ODR_CHECK)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "SAYL_ODR_CHECK needs g++")
  endif()
  add_compile_options(-flto -ffat-lto-objects)
  add_link_options(-fno-lto)
endif()

# Appends to `visited` the static libraries of this tree that `target` links, directly or through
# others. Imported libraries (Qt, the system's) are not ours to check.
function(_sayl_linked_static_libraries target visited)
  set(found ${${visited}})
  foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libraries ${target} ${property})
    if(NOT libraries)
      continue()
    endif()
    foreach(library IN LISTS libraries)
      # A static library's private dependencies reach its users as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
      if(NOT TARGET ${library} OR library IN_LIST found)
        continue()
      endif()
      get_target_property(imported ${library} IMPORTED)
      get_target_property(type ${library} TYPE)
      if(imported)
        continue()
      endif()
      if(type STREQUAL "STATIC_LIBRARY")
        list(APPEND found ${library})
      endif()
      if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "INTERFACE_LIBRARY")
        _sayl_linked_static_libraries(${library} found)
      endif()
    endforeach()
  endforeach()
  set(${visited} ${found} PARENT_SCOPE)
endfunction()

# Checks the One Definition Rule across the files of `target` and the static libraries of this tree
# it links, in every build. Call once every target is defined.
function(sayl_add_odr_check target)
  if(NOT SAYL_ODR_CHECK)
    return()
  endif()
  set(libraries "")
  _sayl_linked_static_libraries(${target} libraries)
  set(archives "")
  foreach(library IN LISTS libraries)
    list(APPEND archives "$<TARGET_FILE:${library}>")
  endforeach()
  set(merged "${CMAKE_CURRENT_BINARY_DIR}/${target}_odr_check.o")
  set(inputs "${CMAKE_CURRENT_BINARY_DIR}/${target}_odr_check.rsp")
  file(GENERATE OUTPUT "${inputs}"
       CONTENT "$<JOIN:$<TARGET_OBJECTS:${target}>,\n>\n-Wl,--whole-archive\n$<JOIN:${archives},\n>\n-Wl,--no-whole-archive\n")
  add_custom_command(
    OUTPUT "${merged}"
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DINPUTS=${inputs} -DOUTPUT=${merged}
            -P "${PROJECT_SOURCE_DIR}/cmake/sayl_odr_check_run.cmake"
    DEPENDS ${target} ${libraries} "${PROJECT_SOURCE_DIR}/cmake/sayl_odr_check_run.cmake"
    COMMENT "Checking the One Definition Rule across ${target}"
    VERBATIM)
  add_custom_target(${target}_odr_check ALL DEPENDS "${merged}")
endfunction()
