# The speech gate over finished recordings and the live voice-activity gating, both on the speech
# engine's voice-activity detector.
sayl_module(sayl_speech_gate
  SOURCES
    live_voice_gating.cpp
    recording_speech_scores.cpp
    speech_gate.cpp
    vad_manager_speech_detector.cpp
  DEPS
    sayl_transcription_error
    sayl_recorder
    corvane_vad
    corvane_vad_download
    platform_async
    platform_audio
    platform_log
    platform_text
    Qt6::Core
    QCoro6::Core)

sayl_test(sayl_speech_gate_test
  SOURCES
    live_voice_gating_test.cpp
    recording_speech_scores_test.cpp
    speech_gate_silero_test.cpp
    speech_gate_test.cpp
  DEPS
    sayl_speech_gate
    corvane_silero_model_files
    platform_async_testing
    platform_testing
  MAIN qt)
