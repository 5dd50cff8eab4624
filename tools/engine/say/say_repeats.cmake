# Runs the speech tool twice with one seed and requires the same WAV file both times.
#   cmake -DSAY=... -DMODELS=... -DENGINE=... -DOUT=... -P say_repeats.cmake
foreach(run first second)
  execute_process(
    COMMAND ${SAY} --engine ${ENGINE} --models ${MODELS} --seed 11 --out ${OUT}-${run}.wav
            "the cat in the hat"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "say --engine ${ENGINE} failed: ${status}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}-first.wav ${OUT}-second.wav
                RESULT_VARIABLE different)
if(NOT different EQUAL 0)
  message(FATAL_ERROR "the same seed gave two different files")
endif()
file(SIZE ${OUT}-first.wav size)
if(size LESS 10000)
  message(FATAL_ERROR "the WAV file holds almost nothing: ${size} bytes")
endif()
