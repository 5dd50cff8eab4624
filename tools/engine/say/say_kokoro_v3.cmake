# Runs the speech tool's Kokoro engine through the v3 package of a local release of the tiny v3
# models, offline, and measures the files with soxi. The tiny models give each token its
# vocabulary id (a..z: 1..26) divided by the speed in frames of 600 samples, rounded half away
# from zero, and each boundary token one frame.
#   cmake -DSAY=... -DSOXI=... -DRELEASE=... -DOUT=... -P say_kokoro_v3.cmake
file(REMOVE_RECURSE ${OUT})
file(COPY ${RELEASE}/ DESTINATION ${OUT})
set(PINS ${OUT}/pins.json)

include(${CMAKE_CURRENT_LIST_DIR}/say_measure.cmake)

function(say_and_measure name expected_samples)
  execute_process(COMMAND ${SAY} --engine kokoro --v3-pins ${PINS} --models ${OUT}/models
                          --out ${OUT}/${name}.wav ${ARGN}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "say --engine kokoro --v3-pins ${ARGN} failed: ${status}")
  endif()
  say_measure_wav(${OUT}/${name}.wav ${expected_samples})
endfunction()

# "cab": 1 + 3 + 1 + 2 + 1 frames; at twice the speed 1 + 2 + 1 + 1 + 1.
say_and_measure(english 4800 --phonemes cab)
say_and_measure(english_fast 3600 --phonemes cab --speed 2)
# Spoken a second time from the folder the first run verified and compiled.
say_and_measure(english_again 4800 --phonemes cab)
# "dab": 1 + 4 + 1 + 2 + 1; "ka" at half the speed: 1 + 22 + 2 + 1.
say_and_measure(mandarin 5400 --language zh --phonemes dab)
say_and_measure(japanese 15600 --language ja --phonemes ka --speed 0.5)

# A language without a v3 release, or pins that cannot be read, fail; pins for another engine
# are a usage error.
foreach(case IN ITEMS "1;--engine;kokoro;--v3-pins;${PINS};--language;es;--phonemes;cab"
                      "1;--engine;kokoro;--v3-pins;${OUT}/missing.json;--phonemes;cab"
                      "2;--engine;chatterbox-nano;--v3-pins;${PINS};hello")
  list(POP_FRONT case expected)
  execute_process(COMMAND ${SAY} ${case} --models ${OUT}/models --out ${OUT}/bad.wav
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "say ${case} gave ${status}, expected ${expected}")
  endif()
endforeach()
