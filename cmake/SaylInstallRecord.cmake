# Run by `cmake --install` (the component "install_record" of SaylInstall.cmake) before and after
# the files go in: writes SAYL_INSTALL_RECORD, what `make uninstall` removes (SaylUninstall.cmake).
# CMake's own install_manifest.txt names the files without DESTDIR and no folder, and is written
# again by every install; this record has, one to a line:
#
#   root <folder>     where the install went: the prefix, under DESTDIR
#   folder <folder>   a folder the install made, which was not there before it
#   file <file>       a file it put there
#
# An install to the same root again keeps what is still there of the earlier ones (a file that a
# newer checkout no longer installs, a folder the first install made); an install to another root
# starts a new record. SAYL_INSTALL_FOLDERS lists the folders the files go to, under the prefix.

# The folders of SAYL_INSTALL_FOLDERS, and their parents, that do not exist yet.
macro(sayl_install_record_begin)
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE _sayl_prefix)
  set(_sayl_root "$ENV{DESTDIR}${_sayl_prefix}")
  set(_sayl_new_folders)
  foreach(_sayl_folder IN LISTS SAYL_INSTALL_FOLDERS)
    if(IS_ABSOLUTE "${_sayl_folder}")
      set(_sayl_path "$ENV{DESTDIR}${_sayl_folder}")
    else()
      set(_sayl_path "${_sayl_root}/${_sayl_folder}")
    endif()
    cmake_path(NORMAL_PATH _sayl_path)
    while(NOT EXISTS "${_sayl_path}" AND NOT IS_SYMLINK "${_sayl_path}")
      list(APPEND _sayl_new_folders "${_sayl_path}")
      cmake_path(GET _sayl_path PARENT_PATH _sayl_parent)
      if(_sayl_parent STREQUAL _sayl_path)
        break()
      endif()
      set(_sayl_path "${_sayl_parent}")
    endwhile()
  endforeach()
endmacro()

# The record, from what this install made and put there and what is left of the earlier ones.
macro(sayl_install_record_end)
  set(_sayl_folders ${_sayl_new_folders})
  set(_sayl_files)
  foreach(_sayl_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    list(APPEND _sayl_files "$ENV{DESTDIR}${_sayl_file}")
  endforeach()
  if(EXISTS "${SAYL_INSTALL_RECORD}")
    file(STRINGS "${SAYL_INSTALL_RECORD}" _sayl_earlier)
    set(_sayl_earlier_root)
    if(_sayl_earlier MATCHES "^root ([^;]*)")
      set(_sayl_earlier_root "${CMAKE_MATCH_1}")
    endif()
    if(_sayl_earlier_root STREQUAL _sayl_root)
      foreach(_sayl_line IN LISTS _sayl_earlier)
        if(_sayl_line MATCHES "^(folder|file) (.+)$")
          set(_sayl_path "${CMAKE_MATCH_2}")
          if(CMAKE_MATCH_1 STREQUAL "folder" AND IS_DIRECTORY "${_sayl_path}")
            list(APPEND _sayl_folders "${_sayl_path}")
          elseif(CMAKE_MATCH_1 STREQUAL "file"
                 AND (EXISTS "${_sayl_path}" OR IS_SYMLINK "${_sayl_path}"))
            list(APPEND _sayl_files "${_sayl_path}")
          endif()
        endif()
      endforeach()
    endif()
  endif()
  list(REMOVE_DUPLICATES _sayl_folders)
  list(REMOVE_DUPLICATES _sayl_files)
  list(SORT _sayl_folders)
  list(SORT _sayl_files)
  set(_sayl_record "root ${_sayl_root}\n")
  foreach(_sayl_folder IN LISTS _sayl_folders)
    string(APPEND _sayl_record "folder ${_sayl_folder}\n")
  endforeach()
  foreach(_sayl_file IN LISTS _sayl_files)
    string(APPEND _sayl_record "file ${_sayl_file}\n")
  endforeach()
  file(WRITE "${SAYL_INSTALL_RECORD}" "${_sayl_record}")
  message(STATUS "Recorded for make uninstall: ${SAYL_INSTALL_RECORD}")
endmacro()
