# Merges the intermediate code listed in INPUTS into OUTPUT and fails on a One Definition Rule
# violation g++ reports there (cmake/SaylOdrCheck.cmake), with one exception: g++ 12 names the
# fields of a coroutine's frame after its own temporaries, which differ between the files that
# instantiate one template coroutine, and reports each such frame type (".Frame") as a violation
# although no type of ours differs (gcc.gnu.org/bugzilla/show_bug.cgi?id=101118).
execute_process(
  COMMAND "${COMPILER}" -flto=auto -r -flinker-output=rel -Wodr "@${INPUTS}" -o "${OUTPUT}"
  RESULT_VARIABLE status
  ERROR_VARIABLE diagnostics)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Merging the intermediate code failed:\n${diagnostics}")
endif()
string(REGEX MATCHALL "[^\n]*violates the C\\+\\+ One Definition Rule[^\n]*" violations
       "${diagnostics}")
list(FILTER violations EXCLUDE REGEX "\\.Frame’")
if(violations)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "One Definition Rule violations:\n${diagnostics}")
endif()
