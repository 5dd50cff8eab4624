# Shared by the speech tool's test scripts: checks that a WAV file the tool wrote is 24 kHz,
# mono, 16-bit and holds the expected number of samples, as sox's soxi reads it.
function(say_measure_wav file expected_samples)
  foreach(measure IN ITEMS "-r;24000" "-c;1" "-b;16" "-s;${expected_samples}")
    list(GET measure 0 flag)
    list(GET measure 1 expected)
    execute_process(COMMAND ${SOXI} ${flag} ${file} OUTPUT_VARIABLE value
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT value STREQUAL expected)
      message(FATAL_ERROR "${file}: soxi ${flag} gave '${value}', expected ${expected}")
    endif()
  endforeach()
endfunction()
