# The speech engine's resource bundle beside an executable of the build tree, where the engine
# looks for it ("resources" beside the executable). Its files are those of engine/resources,
# flat, without the folder's README; like a new source file, a new one there is picked up by the
# next configure.
#   sayl_resource_bundle_beside(target)
function(sayl_resource_bundle_beside target)
  set(resources ${PROJECT_SOURCE_DIR}/engine/resources)
  set(bundle ${CMAKE_CURRENT_BINARY_DIR}/resources/Corvane_Corvane.bundle)
  file(GLOB files ${resources}/*)
  list(FILTER files EXCLUDE REGEX "/README\\.md$")
  set(copy)
  if(files)
    set(copy COMMAND ${CMAKE_COMMAND} -E copy ${files} ${bundle})
  endif()
  add_custom_command(
    OUTPUT ${bundle}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${bundle}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}
    ${copy}
    DEPENDS ${files}
    COMMENT "Placing the speech engine's resource bundle beside ${target}")
  add_custom_target(${target}_resource_bundle DEPENDS ${bundle})
  add_dependencies(${target} ${target}_resource_bundle)
endfunction()
