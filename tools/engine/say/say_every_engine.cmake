# Speaks one sentence through each of the ten engines on their tiny models, laid out as a
# synthesis cache (make_say_models.py), and measures every file with sox's soxi: the engine's
# rate, one channel, 16 bits, and a length the tiny model's design allows. The hub's address
# points at a closed port, so an engine that tried to fetch anything would fail.
#   cmake -DSAY=... -DSOXI=... -DWORLD=... -DREFERENCE=... -DOUT=... -P say_every_engine.cmake
file(REMOVE_RECURSE ${OUT})
file(COPY ${WORLD}/ DESTINATION ${OUT}/cache)
set(SENTENCE "hello world")
set(REFERENCE_TEXT "The quick brown fox jumps over the lazy dog.")

function(expect_soxi file flag expected)
  execute_process(COMMAND ${SOXI} ${flag} ${file} OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT value STREQUAL expected)
    message(FATAL_ERROR "${file}: soxi ${flag} gave '${value}', expected ${expected}")
  endif()
endfunction()

# say_through(engine rate least most [options...]): at least `least` and at most `most` samples.
function(say_through engine rate least most)
  set(file ${OUT}/${engine}.wav)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_CACHE_HOME=${OUT}/cache
            REGISTRY_URL=http://127.0.0.1:9 MODEL_REGISTRY_URL=http://127.0.0.1:9
            ${SAY} --engine ${engine} --seed 5 --out ${file} ${ARGN} ${SENTENCE}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "say --engine ${engine} failed (${status}): ${errors}")
  endif()
  expect_soxi(${file} -r ${rate})
  expect_soxi(${file} -c 1)
  expect_soxi(${file} -b 16)
  execute_process(COMMAND ${SOXI} -s ${file} OUTPUT_VARIABLE samples
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(samples LESS least OR samples GREATER most)
    message(FATAL_ERROR "say --engine ${engine}: ${samples} samples, outside ${least}..${most}")
  endif()
  message(STATUS "${engine}: ${samples} samples at ${rate} Hz")
endfunction()

# Each bound follows the tiny model (tools/engine/<engine>); the sentence gives about ten symbols.
# Kokoro: a boundary frame at each end and id frames (1..34) per symbol, 600 samples a frame.
say_through(kokoro 24000 7200 211200)
# Chatterbox: two mel frames of 480 samples per speech token, within the flow's 496 tokens.
say_through(chatterbox 24000 960 476160)
say_through(chatterbox-nano 24000 960 476160)
# PocketTTS: 1920 samples a frame, at most (2 words + 2) x 12.5 frames for the one chunk.
say_through(pockettts 24000 1920 96000)
# NeuTTS: the end token waits for 50 codes, then ends the run: 50 x 480 samples.
say_through(neutts 24000 24000 24000)
# Inflect: 1 to 3 frames of 256 samples per symbol and blank, and the closing pause.
say_through(inflect 24000 2560 24000)
# Paradee: 1 to 3 frames of 600 samples per symbol.
say_through(paradee 24000 6000 30000)
# LuxTTS: frames of 512 samples at 48 kHz, a handful per token, within one vocoder bucket.
say_through(luxtts 48000 5120 284160 --reference ${REFERENCE}
            --reference-text ${REFERENCE_TEXT})
# StyleTTS2: 1 to 3 frames of 600 samples per symbol and pad, less the 50-sample tail.
say_through(styletts2 24000 6550 32350 --reference ${REFERENCE})
# Supertonic-3: 0.05 s per character of the prepared text (the M1 voice's 0.5 x 0.1 s), at most
# one row of 128, in frames of 3072 samples.
say_through(supertonic3 44100 24255 282240 --variant ane-int8)

# Options an engine does not take, or lacks, are usage errors; an unknown variant fails the run.
foreach(case IN ITEMS "2;--engine;styletts2;hello"
                      "2;--engine;luxtts;--reference;${REFERENCE};hello"
                      "2;--engine;neutts;--models;${OUT};hello"
                      "2;--engine;paradee;--reference;${REFERENCE};hello"
                      "2;--engine;kokoro;--variant;int8;hello"
                      "2;--engine;whisper;hello"
                      "2;--engine;inflect"
                      "1;--engine;inflect;--variant;huge;hello")
  list(POP_FRONT case expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CACHE_HOME=${OUT}/cache
                          REGISTRY_URL=http://127.0.0.1:9 ${SAY} ${case} --out ${OUT}/bad.wav
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "say ${case} gave ${status}, expected ${expected}")
  endif()
endforeach()
