# What `cmake --install` puts under the prefix (/usr/local unless CMAKE_INSTALL_PREFIX says
# otherwise; DESTDIR is honoured), which the Debian package holds too (SaylPackage.cmake):
#
#   bin/sayl                                  the program
#   lib/sayl/                                 the libraries it links that Debian 12 does not ship
#                                             (ONNX Runtime, yyjson), found through its run path
#   share/sayl/                               what it reads at run time: the model catalogue, the
#                                             sounds and the speech engine's resource bundle
#   share/applications/sayl.desktop           its launcher entry
#   share/icons/hicolor/*/apps/sayl.{svg,png} its icon, scalable and at the usual sizes
#
#   sayl_install_application(target)

set(SAYL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(SAYL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/sayl)

find_program(SAYL_RSVG_CONVERT rsvg-convert REQUIRED)

# The name the program's link asks for (`library`'s SONAME), which the private copy takes.
function(_sayl_library_soname library out)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE headers
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT headers MATCHES "SONAME +([^\n]+)")
    message(FATAL_ERROR "${library} names no SONAME; it cannot be installed as the program links it")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The icon at each size of SAYL_ICON_SIZES, drawn from the scalable one (the smallest from a
# drawing of its own, on that size's pixel grid), into `folder`/<size>x<size>/apps/sayl.png.
function(_sayl_render_icons target folder)
  set(icons ${PROJECT_SOURCE_DIR}/resources/icons)
  set(pictures)
  foreach(size IN LISTS SAYL_ICON_SIZES)
    set(source ${icons}/sayl.svg)
    if(EXISTS ${icons}/sayl-${size}.svg)
      set(source ${icons}/sayl-${size}.svg)
    endif()
    set(picture ${folder}/${size}x${size}/apps/sayl.png)
    add_custom_command(
      OUTPUT ${picture}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/${size}x${size}/apps
      COMMAND ${SAYL_RSVG_CONVERT} --width ${size} --height ${size} --output ${picture} ${source}
      DEPENDS ${source}
      COMMENT "Drawing the application icon at ${size}x${size}")
    list(APPEND pictures ${picture})
  endforeach()
  add_custom_target(${target}_icons ALL DEPENDS ${pictures})
endfunction()

function(sayl_install_application target)
  file(RELATIVE_PATH private_libraries /${CMAKE_INSTALL_BINDIR} /${SAYL_PRIVATE_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${private_libraries}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(library IN ITEMS ${ONNXRUNTIME_LIBRARY} ${YYJSON_LIBRARY})
    _sayl_library_soname(${library} soname)
    get_filename_component(file ${library} REALPATH)
    install(FILES ${file} DESTINATION ${SAYL_PRIVATE_LIBDIR} RENAME ${soname})
  endforeach()

  set(data ${CMAKE_INSTALL_DATADIR}/sayl)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/models/catalogue.json DESTINATION ${data}/models)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/sounds/ DESTINATION ${data}/sounds
          FILES_MATCHING PATTERN "*.wav")
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine/resources/
          DESTINATION ${data}/Corvane_Corvane.bundle PATTERN README.md EXCLUDE)

  set(icons ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor)
  _sayl_render_icons(${target} ${icons})
  install(DIRECTORY ${icons}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/sayl.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # Written as it is installed: its Exec line names the program where this install puts it, and
  # the Debian package's prefix is not the build's.
  install(CODE "
    set(SAYL_DESKTOP_ENTRY_TEMPLATE \"${PROJECT_SOURCE_DIR}/resources/desktop/sayl.desktop.in\")
    set(SAYL_PROGRAM_FOLDER \"${CMAKE_INSTALL_BINDIR}\")
    set(SAYL_DESKTOP_ENTRY_FOLDER \"${CMAKE_INSTALL_DATADIR}/applications\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/SaylDesktopEntryInstall.cmake\")")
endfunction()
