# `make uninstall`: removes what `make install` put on this machine, as its record says
# (SaylInstallRecord.cmake): each file, then each folder it made, the deepest first, once it is
# empty. A folder that still holds something Sayl did not put there stays, and is named.
#
#   cmake -DSAYL_INSTALL_RECORD=<build folder>/install_record.txt -P SaylUninstall.cmake

if(NOT EXISTS "${SAYL_INSTALL_RECORD}")
  message(STATUS "Nothing to remove: no make install from this build folder is recorded "
                 "(${SAYL_INSTALL_RECORD} is missing)")
  return()
endif()

file(STRINGS "${SAYL_INSTALL_RECORD}" lines)
set(folders)
foreach(line IN LISTS lines)
  if(line MATCHES "^file (.+)$")
    set(file "${CMAKE_MATCH_1}")
    if(IS_SYMLINK "${file}" OR (EXISTS "${file}" AND NOT IS_DIRECTORY "${file}"))
      message(STATUS "Removing: ${file}")
      file(REMOVE "${file}")
    endif()
  elseif(line MATCHES "^folder (.+)$")
    list(APPEND folders "${CMAKE_MATCH_1}")
  endif()
endforeach()

# A folder sorts before the folders inside it, so the reverse order empties them first.
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(left)
      message(STATUS "Keeping: ${folder} (it holds what Sayl did not put there)")
    else()
      message(STATUS "Removing: ${folder}")
      file(REMOVE_RECURSE "${folder}")
    endif()
  endif()
endforeach()

file(REMOVE "${SAYL_INSTALL_RECORD}")
