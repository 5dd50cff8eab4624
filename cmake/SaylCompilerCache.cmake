# Compiles through ccache when it is installed, so a build reuses what earlier builds on the
# machine compiled: all of it in the same folder; in a clone in another folder, the files that
# take no precompiled header (the bytes g++ writes for one differ from folder to folder).
#
# The cache stays where ccache keeps it by default ($XDG_CACHE_HOME/ccache, else
# ~/.cache/ccache), outside the clone. Everything a hit across folders needs is set here, on the
# compiler's command line, not in the user's ccache.conf:
#   - the base folder is the source folder, so the absolute paths CMake passes are hashed relative
#     to the clone;
#   - the precompiled headers are made and used during the same build, so the "too new header"
#     guard would switch caching off for every file that uses one; Ninja never changes a header
#     while it compiles, which is the race that guard is for.
# A launcher given on the command line (-DCMAKE_CXX_COMPILER_LAUNCHER=...) is left alone.
option(SAYL_CCACHE "Compile through ccache when it is installed" ON)

set(SAYL_CCACHE_IN_USE OFF)
if(SAYL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
  find_program(SAYL_CCACHE_PROGRAM ccache)
  find_program(SAYL_ENV_PROGRAM env)
  if(SAYL_CCACHE_PROGRAM AND SAYL_ENV_PROGRAM)
    set(SAYL_CCACHE_LAUNCHER
        ${SAYL_ENV_PROGRAM}
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_IGNOREOPTIONS=-fmacro-prefix-map=*"
        ${SAYL_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${SAYL_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${SAYL_CCACHE_LAUNCHER})
    # The batches of the unity build include their files by absolute path, so __FILE__ (in
    # every GoogleTest assertion) would hold the clone's folder and no batch of a test would hit
    # in another clone; spelled relative to the source folder, it is the same in every clone.
    # The map names the clone's folder itself, so the cache leaves it out of the key: whatever
    # the folder, the map gives the same output.
    add_compile_options("-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")
    set(SAYL_CCACHE_IN_USE ON)
    message(STATUS "Compiler cache: ${SAYL_CCACHE_PROGRAM} (base folder ${CMAKE_SOURCE_DIR})")
  else()
    message(STATUS "Compiler cache: ccache not found, compiling without it")
  endif()
endif()
