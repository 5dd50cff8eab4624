# Run by `cmake --install` (SaylInstall.cmake): writes the launcher entry from
# SAYL_DESKTOP_ENTRY_TEMPLATE into SAYL_DESKTOP_ENTRY_FOLDER under the prefix, its Exec line naming
# the program in SAYL_PROGRAM_FOLDER there. An install under DESTDIR names the program where it
# will be once the tree is in place.

cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
set(program "${prefix}/${SAYL_PROGRAM_FOLDER}/sayl")

# The program as an Exec line wants it: "%" doubled so it is no field code, and quoted where it
# holds a character the desktop entry rules reserve, with the quoting's backslashes escaped again
# as a string value's.
set(SAYL_EXEC "${program}")
string(REPLACE "%" "%%" SAYL_EXEC "${SAYL_EXEC}")
if(SAYL_EXEC MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\\\\\" SAYL_EXEC "${SAYL_EXEC}")
  foreach(reserved "\"" "`" "$")
    string(REPLACE "${reserved}" "\\\\${reserved}" SAYL_EXEC "${SAYL_EXEC}")
  endforeach()
  set(SAYL_EXEC "\"${SAYL_EXEC}\"")
endif()

set(entry "${prefix}/${SAYL_DESKTOP_ENTRY_FOLDER}/sayl.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
configure_file("${SAYL_DESKTOP_ENTRY_TEMPLATE}" "$ENV{DESTDIR}${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
