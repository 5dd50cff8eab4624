# What `cmake --install` puts under the prefix (/usr/local unless CMAKE_INSTALL_PREFIX says
# otherwise; DESTDIR is honoured), which the Debian package holds too (SaylPackage.cmake):
#
#   bin/sayl                                  the program
#   lib/<multiarch>/sayl/                     the libraries it links that Debian 12 does not ship
#                                             (ONNX Runtime, yyjson), found through its run path
#   share/sayl/                               what it reads at run time: the model catalogue, the
#                                             sounds and the speech engine's resource bundle
#   share/applications/sayl.desktop           its launcher entry
#   share/icons/hicolor/*/apps/sayl.{svg,png} its icon, scalable and at the usual sizes
#   share/icons/hicolor/symbolic/apps/sayl-symbolic.svg
#                                             its symbolic form, which panels draw in their own
#                                             text colour
#   share/man/man1/sayl.1.gz                  its manual page, made from `sayl --help`
#   share/doc/sayl/                           its copyright file and changelog
#
# Every file goes in the component "sayl", which the package holds. A plain `cmake --install`
# (`make install`) also runs the component "install_record", which writes install_record.txt in
# the build folder: the files and the folders it made, for `make uninstall`
# (SaylInstallRecord.cmake).
#
#   sayl_install_application(target)

set(SAYL_ICON_SIZES 16 22 24 32 48 64 128 256)
# Debian's folder for a program's private libraries, whatever the prefix. The dynamic linker
# searches none of its subfolders, so installing or removing them needs no ldconfig run.
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(SAYL_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/sayl)
else()
  set(SAYL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/sayl)
endif()
set(SAYL_DATADIR ${CMAKE_INSTALL_DATADIR}/sayl)
set(SAYL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/sayl)
# The data folder as the installed program finds it, from its own folder
# (platform/files/installation.cpp).
file(RELATIVE_PATH SAYL_DATA_FOLDER_FROM_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/sayl)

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

# The folders the install writes into, under the prefix: the install record notes those of them
# (and of their parents) that it makes.
function(_sayl_install_folders out)
  set(folders ${CMAKE_INSTALL_BINDIR} ${SAYL_PRIVATE_LIBDIR} ${SAYL_DATADIR}/models
              ${SAYL_DATADIR}/Corvane_Corvane.bundle ${CMAKE_INSTALL_DATADIR}/applications
              ${CMAKE_INSTALL_MANDIR}/man1 ${SAYL_DOCDIR})
  file(GLOB themes LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/resources/sounds
       ${PROJECT_SOURCE_DIR}/resources/sounds/*)
  foreach(theme IN LISTS themes)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/resources/sounds/${theme})
      list(APPEND folders ${SAYL_DATADIR}/sounds/${theme})
    endif()
  endforeach()
  foreach(size IN LISTS SAYL_ICON_SIZES ITEMS scalable symbolic)
    if(size MATCHES "^[0-9]+$")
      set(size ${size}x${size})
    endif()
    list(APPEND folders ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# The manual page, from the program's own --help (docs/manual_page.py), and the changelog, each
# compressed as Debian keeps them: gzip -9 without a name or time stamp.
function(_sayl_documents target manual changelog)
  set(docs ${PROJECT_SOURCE_DIR}/docs)
  find_program(SAYL_DOCS_PYTHON3 python3 REQUIRED)
  add_custom_command(
    OUTPUT ${manual}
    COMMAND ${SAYL_DOCS_PYTHON3} ${docs}/manual_page.py $<TARGET_FILE:${target}> ${docs}/sayl.1.in
            ${docs}/changelog ${manual}
    DEPENDS ${target} ${docs}/manual_page.py ${docs}/sayl.1.in ${docs}/changelog
    COMMENT "Writing the manual page of ${target} from its --help")
  add_custom_command(
    OUTPUT ${changelog}
    COMMAND sh -c "gzip -9n <\"$1\" >\"$2\"" sh ${docs}/changelog ${changelog}
    DEPENDS ${docs}/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(${target}_documents ALL DEPENDS ${manual} ${changelog})
endfunction()

function(sayl_install_application target)
  sayl_note_build_tree_resources()

  _sayl_install_folders(folders)
  install(CODE "
    set(SAYL_INSTALL_RECORD \"${CMAKE_BINARY_DIR}/install_record.txt\")
    set(SAYL_INSTALL_FOLDERS \"${folders}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/SaylInstallRecord.cmake\")
    sayl_install_record_begin()"
    COMPONENT install_record)

  file(RELATIVE_PATH private_libraries /${CMAKE_INSTALL_BINDIR} /${SAYL_PRIVATE_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${private_libraries}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sayl)
  foreach(library IN ITEMS ${ONNXRUNTIME_LIBRARY} ${YYJSON_LIBRARY})
    _sayl_library_soname(${library} soname)
    get_filename_component(file ${library} REALPATH)
    install(FILES ${file} DESTINATION ${SAYL_PRIVATE_LIBDIR} RENAME ${soname} COMPONENT sayl)
  endforeach()

  install(FILES ${PROJECT_SOURCE_DIR}/resources/models/catalogue.json
          DESTINATION ${SAYL_DATADIR}/models COMPONENT sayl)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/sounds/ DESTINATION ${SAYL_DATADIR}/sounds
          COMPONENT sayl FILES_MATCHING PATTERN "*.wav")
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine/resources/
          DESTINATION ${SAYL_DATADIR}/Corvane_Corvane.bundle COMPONENT sayl
          PATTERN README.md EXCLUDE)

  set(icons ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor)
  _sayl_render_icons(${target} ${icons})
  install(DIRECTORY ${icons}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT sayl)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/sayl.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT sayl)
  # The status area names it where the theme holds it (app/shell/status_area_icon.cpp).
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/sayl-symbolic.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps COMPONENT sayl)

  # Written as it is installed: its Exec line names the program where this install puts it, and
  # the Debian package's prefix is not the build's.
  install(CODE "
    set(SAYL_DESKTOP_ENTRY_TEMPLATE \"${PROJECT_SOURCE_DIR}/resources/desktop/sayl.desktop.in\")
    set(SAYL_PROGRAM_FOLDER \"${CMAKE_INSTALL_BINDIR}\")
    set(SAYL_DESKTOP_ENTRY_FOLDER \"${CMAKE_INSTALL_DATADIR}/applications\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/SaylDesktopEntryInstall.cmake\")"
    COMPONENT sayl)

  set(manual ${CMAKE_CURRENT_BINARY_DIR}/sayl.1.gz)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  _sayl_documents(${target} ${manual} ${changelog})
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sayl)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${changelog} DESTINATION ${SAYL_DOCDIR}
          COMPONENT sayl)

  install(CODE "sayl_install_record_end()" COMPONENT install_record)
endfunction()
