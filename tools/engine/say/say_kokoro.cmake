# Runs the speech tool's Kokoro engine on the tiny models and measures the files with soxi. The
# tiny models give each token its vocabulary id (a..z: 1..26, "'": 34) divided by the speed in
# frames of 600 samples, and the two boundary tokens one frame each.
#   cmake -DSAY=... -DSOXI=... -DMODELS=... -DOUT=... -P say_kokoro.cmake
file(REMOVE_RECURSE ${OUT})
file(COPY ${MODELS}/ DESTINATION ${OUT}/models)

include(${CMAKE_CURRENT_LIST_DIR}/say_measure.cmake)

function(say_and_measure name expected_samples)
  execute_process(COMMAND ${SAY} --engine kokoro --models ${OUT}/models --out ${OUT}/${name}.wav
                          ${ARGN}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "say --engine kokoro ${ARGN} failed: ${status}")
  endif()
  say_measure_wav(${OUT}/${name}.wav ${expected_samples})
endfunction()

# "cab" at twice the speed: 1 + 2 + 1 + 1 + 1 frames.
say_and_measure(phonemes 3600 --phonemes cab --voice am_adam --speed 2)
# Every language speaks ready phonemes with its default voice: 1 + 3 + 1 + 2 + 1 frames.
foreach(language IN ITEMS en zh ja es fr)
  say_and_measure(phonemes_${language} 4800 --language ${language} --phonemes cab)
endforeach()
# Romanized Japanese is spoken as written: 2 + 11 + 15 + 14 + 34 + 14 + 9 + 3 + 8 + 9 + 23 + 1.
say_and_measure(japanese 85800 --language ja kon'nichiwa)

# Nothing to say, or both a text and phonemes, is a usage error.
foreach(arguments IN ITEMS "--phonemes;cab;hello" "--language;xx;hello" "--speed;0;hello")
  execute_process(COMMAND ${SAY} --engine kokoro --models ${OUT}/models --out ${OUT}/bad.wav
                          ${arguments}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 2)
    message(FATAL_ERROR "say --engine kokoro ${arguments} gave ${status}, expected 2")
  endif()
endforeach()
