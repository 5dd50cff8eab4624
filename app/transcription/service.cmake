# The transcription service's own error, linked by the speech gate as well.
sayl_module(sayl_transcription_error
  SOURCES transcription_error.cpp
  DEPS platform_error)

# The transcription service over the speech packages, which it reaches through the ports in
# engines/.
sayl_module(sayl_transcription_service
  SOURCES
    engine_transcription_service.cpp
    engine_transcription_service_batch.cpp
    engine_transcription_service_cohere.cpp
    engine_transcription_service_live_engine.cpp
    engine_transcription_service_live_session.cpp
    engine_transcription_service_loading.cpp
    engine_transcription_service_parakeet.cpp
    engine_transcription_service_whisper.cpp
    engines/whisper_decoding_options.cpp
    live_engine.cpp
    live_partial_probe.cpp
    max_model_language.cpp
    silent_buffer.cpp
    split_at_quiet_points.cpp
    whisper_result_assembly.cpp
  DEPS
    sayl_common
    sayl_transcription_error
    sayl_speech_gate
    sayl_model_management
    sayl_recorder
    sayl_text_cleanup
    corvane_foundation
    corvane_streaming_protocol
    platform_async
    platform_audio
    platform_error
    platform_log
    platform_store
    platform_text
    Qt6::Core
    QCoro6::Core)

sayl_module(sayl_transcription_service_testing
  SOURCES testing/fake_speech_engines.cpp
  DEPS sayl_transcription_service platform_audio)

sayl_test(sayl_transcription_service_test
  SOURCES
    engine_transcription_service_batch_test.cpp
    engine_transcription_service_lifetime_test.cpp
    engine_transcription_service_live_engine_test.cpp
    engine_transcription_service_live_session_test.cpp
    engine_transcription_service_loading_test.cpp
    live_partial_probe_test.cpp
    max_model_language_test.cpp
    split_at_quiet_points_test.cpp
    whisper_result_assembly_test.cpp
  DEPS
    sayl_transcription_service
    sayl_transcription_service_testing
    platform_async_testing
    platform_testing
    Qt6::Core
    QCoro6::Core
  MAIN qt)

# The speech engines this build ships, for the application's wiring: Parakeet TDT and Cohere
# Transcribe on the speech engine's recognizers, Whisper on the Whisper engine; the engines not
# built yet refuse clearly when used.
sayl_module(sayl_speech_engines
  SOURCES
    engines/corvane_cohere_pipeline_engine.cpp
    engines/corvane_nemotron_streaming_recognizer.cpp
    engines/corvane_nemotron_multilingual_recognizer.cpp
    engines/corvane_parakeet_engine.cpp
    engines/corvane_unified_streaming_recognizer.cpp
    engines/larkspur_whisper_engine.cpp
    engines/production_speech_engines.cpp
  DEPS
    sayl_transcription_service
    larkspur_shell
    corvane_offline_asr
    corvane_parakeet
    corvane_parakeet_models
    corvane_streaming_unified
    corvane_nemotron_streaming
    corvane_nemotron_multilingual
    corvane_catalogue
    platform_log)

# The end-to-end test runs the speech engine's tiny Parakeet model sets, which the engine's CMake
# makes with /usr/bin/python3 (onnx, numpy); the engine is configured after the application, so
# the same check is made here.
find_program(SAYL_SERVICE_MODEL_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(SAYL_SERVICE_MODEL_PYTHON)
  execute_process(COMMAND ${SAYL_SERVICE_MODEL_PYTHON} -c "import onnx, numpy"
                  RESULT_VARIABLE SAYL_SERVICE_MODEL_PYTHON_STATUS OUTPUT_QUIET ERROR_QUIET)
endif()
if(SAYL_SERVICE_MODEL_PYTHON AND SAYL_SERVICE_MODEL_PYTHON_STATUS EQUAL 0)
  sayl_test(sayl_transcription_service_corvane_test
    SOURCES engines/corvane_parakeet_engine_test.cpp
    DEPS
      sayl_speech_engines
      sayl_transcription_service_testing
      corvane_parakeet_test_model_files
      platform_async_testing
      platform_testing
    MAIN qt)
endif()

# The live session on the engine's streaming Unified recognizer, over scripted models.
sayl_test(sayl_transcription_service_unified_test
  SOURCES engines/corvane_unified_streaming_recognizer_test.cpp
  DEPS
    sayl_speech_engines
    sayl_transcription_service_testing
    corvane_streaming_unified_scripted_models
    platform_async_testing
    platform_testing
  MAIN qt)

# The live session on the engine's tiny Unified ONNX models, made with the same Python.
if(SAYL_SERVICE_MODEL_PYTHON AND SAYL_SERVICE_MODEL_PYTHON_STATUS EQUAL 0)
  sayl_test(sayl_transcription_service_unified_onnx_test
    SOURCES engines/corvane_unified_streaming_recognizer_onnx_test.cpp
    DEPS
      sayl_speech_engines
      sayl_transcription_service_testing
      corvane_streaming_unified_scripted_models
      corvane_unified_test_model_files
      platform_async_testing
      platform_testing
    MAIN qt)
endif()

# The live session on the engine's English Nemotron recognizer, over its tiny ONNX set on a
# loopback hub, made with the same Python.
if(SAYL_SERVICE_MODEL_PYTHON AND SAYL_SERVICE_MODEL_PYTHON_STATUS EQUAL 0)
  sayl_test(sayl_transcription_service_nemotron_test
    SOURCES engines/corvane_nemotron_streaming_recognizer_test.cpp
    DEPS
      sayl_speech_engines
      sayl_transcription_service_testing
      corvane_nemotron_test_model_files
      platform_async_testing
      platform_net_testing
      platform_testing
    MAIN qt)
endif()

# The multilingual Nemotron ports on the engine's tiny model folders, fetched from a loopback hub
# and live in the service, made with the same Python.
if(SAYL_SERVICE_MODEL_PYTHON AND SAYL_SERVICE_MODEL_PYTHON_STATUS EQUAL 0)
  sayl_test(sayl_transcription_service_multilingual_test
    SOURCES engines/corvane_nemotron_multilingual_recognizer_test.cpp
    DEPS
      sayl_speech_engines
      sayl_transcription_service_testing
      corvane_nemotron_multilingual_test_model_files
      corvane_registry
      corvane_hub
      platform_net_testing
      platform_async_testing
      platform_testing
    MAIN qt)
endif()

# The Cohere pipeline end to end on the engine's tiny model folder, made with the same Python.
if(SAYL_SERVICE_MODEL_PYTHON AND SAYL_SERVICE_MODEL_PYTHON_STATUS EQUAL 0)
  sayl_test(sayl_transcription_service_cohere_test
    SOURCES engines/corvane_cohere_pipeline_engine_test.cpp
    DEPS
      sayl_speech_engines
      sayl_transcription_service_testing
      corvane_cohere_test_model_files
      platform_async_testing
      platform_testing
    MAIN qt)
endif()

# The Whisper road end to end: the model and its tokenizer fetched from a loopback hub, then
# loaded through the production Whisper engine on the tiny ONNX models the Whisper engine's CMake
# makes with the same Python.
if(SAYL_SERVICE_MODEL_PYTHON AND SAYL_SERVICE_MODEL_PYTHON_STATUS EQUAL 0)
  sayl_test(sayl_transcription_service_whisper_test
    SOURCES engines/larkspur_whisper_engine_test.cpp
    DEPS
      sayl_speech_engines
      platform_audio_testing
      sayl_model_transfers
      sayl_transcription_service_testing
      platform_async_testing
      platform_net_testing
      platform_testing
    MAIN qt)
  sayl_path_definitions(sayl_transcription_service_whisper_test
    FILES engines/larkspur_whisper_engine_test.cpp
    DEFINITIONS
      LARKSPUR_WHISPER_TEST_MODELS="${CMAKE_BINARY_DIR}/whisper/decoding/whisper_test_models"
      LARKSPUR_WHISPER_TEST_TOKENIZER="${CMAKE_BINARY_DIR}/whisper/shell/whisper_test_tokenizer")
  add_dependencies(sayl_transcription_service_whisper_test larkspur_whisper_test_models
                   larkspur_whisper_test_tokenizer)
endif()
