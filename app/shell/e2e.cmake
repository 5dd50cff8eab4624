# The application's own platform on a test's X server, sound server and hub, and the window
# manager's stacking of its windows, shared by the end-to-end tests.
if(TARGET sayl_shell)
  sayl_module(sayl_end_to_end_platform
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/testing/end_to_end_platform.cpp
      ${CMAKE_CURRENT_LIST_DIR}/testing/client_stacking.cpp
    DEPS sayl_shell sayl_production_speech sayl_recording_app corvane_silero_model_files
      platform_audio platform_audio_testing platform_desktop_testing platform_input_testing
      platform_async_testing X11::X11)
  target_compile_definitions(sayl_end_to_end_platform PRIVATE
    SAYL_MODEL_CATALOGUE="${CMAKE_SOURCE_DIR}/resources/models/catalogue.json"
    SAYL_SOUNDS_FOLDER="${CMAKE_SOURCE_DIR}/resources/sounds")
endif()

# The dictation road end to end on the application's service graph: a private X server, sound
# server and model hub started by the test, the real Silero detector, and the speech side the
# application ships running the tiny Parakeet model set. The X test environment makes the
# application, so the test takes GoogleTest's own main. The set is made at build time where the
# service's own test of it is (Debian's python3-onnx and numpy).
if(TARGET sayl_shell AND TARGET sayl_transcription_service_corvane_test)
  sayl_test(sayl_dictation_end_to_end_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dictation_end_to_end_test.cpp
    DEPS
      sayl_end_to_end_platform
      sayl_shell
      sayl_production_speech
      sayl_recording_app
      corvane_parakeet_test_model_files
      corvane_silero_model_files
      platform_audio
      platform_audio_testing
      platform_desktop_testing
      platform_input_testing
      platform_net_testing
      platform_async_testing
      platform_testing
    LABELS e2e qt_handoff)
  if(TARGET sayl_dictation_end_to_end_test)
    target_compile_definitions(sayl_dictation_end_to_end_test PRIVATE
      SAYL_MODEL_CATALOGUE="${CMAKE_SOURCE_DIR}/resources/models/catalogue.json"
      SAYL_SOUNDS_FOLDER="${CMAKE_SOURCE_DIR}/resources/sounds")
  endif()
endif()

# Type as you speak on the same kind of graph, with the tiny live model sets the engine's tests
# make at build time where the service's own tests of them are.
if(TARGET sayl_shell AND TARGET sayl_transcription_service_unified_onnx_test)
  sayl_test(sayl_live_typing_end_to_end_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/live_typing_end_to_end_test.cpp
    DEPS
      sayl_end_to_end_platform
      sayl_shell
      sayl_production_speech
      sayl_recording_app
      corvane_unified_test_model_files
      corvane_nemotron_test_model_files
      corvane_nemotron_multilingual_test_model_files
      corvane_silero_model_files
      platform_audio
      platform_audio_testing
      platform_desktop_testing
      platform_input_testing
      platform_net_testing
      platform_async_testing
      platform_text
      platform_testing
    LABELS e2e qt_handoff)
  if(TARGET sayl_live_typing_end_to_end_test)
    target_compile_definitions(sayl_live_typing_end_to_end_test PRIVATE
      SAYL_MODEL_CATALOGUE="${CMAKE_SOURCE_DIR}/resources/models/catalogue.json"
      SAYL_SOUNDS_FOLDER="${CMAKE_SOURCE_DIR}/resources/sounds")
  endif()
endif()

# The whole application as a user meets it, on the same kind of stand-ins with a window manager:
# its windows, status-area menu and indicator, the onboarding at first launch, failures told in
# the indicator, the microphone and the updater as the application ships them, Diagnostics, and
# a second launch of the real executable.
if(TARGET sayl_shell AND TARGET sayl_transcription_service_corvane_test)
  sayl_test(sayl_application_end_to_end_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_end_to_end_test.cpp
    DEPS
      sayl_end_to_end_platform
      sayl_shell
      sayl_standard_indicator
      sayl_ui_diagnostics
      corvane_parakeet_test_model_files
      corvane_silero_model_files
      platform_audio_testing
      platform_desktop_testing
      platform_net_testing
      platform_testing
      Qt6::Quick
      Qt6::Test
      Qt6::Widgets
    LABELS e2e qt_handoff)
  if(TARGET sayl_application_end_to_end_test)
    add_dependencies(sayl_application_end_to_end_test sayl)
    sayl_path_definitions(sayl_application_end_to_end_test
      FILES ${CMAKE_CURRENT_LIST_DIR}/application_end_to_end_test.cpp
      DEFINITIONS SAYL_MODEL_CATALOGUE="${CMAKE_SOURCE_DIR}/resources/models/catalogue.json"
                  SAYL_SOUNDS_FOLDER="${CMAKE_SOURCE_DIR}/resources/sounds"
                  SAYL_EXECUTABLE="$<TARGET_FILE:sayl>")
  endif()
endif()

# The dictation road in a Wayland session: sway with XWayland started by the test, the desktop and
# input layers the application makes there, a Wayland-native terminal as the target.
if(TARGET sayl_shell AND TARGET sayl_transcription_service_corvane_test)
  sayl_test(sayl_wayland_dictation_end_to_end_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_dictation_end_to_end_test.cpp
    DEPS
      sayl_end_to_end_platform
      sayl_shell
      corvane_parakeet_test_model_files
      corvane_silero_model_files
      platform_audio_testing
      platform_desktop_testing
      platform_input_testing
      platform_net_testing
      platform_async_testing
      platform_testing
    LABELS e2e qt_handoff)
  if(TARGET sayl_wayland_dictation_end_to_end_test)
    target_compile_definitions(sayl_wayland_dictation_end_to_end_test PRIVATE
      SAYL_MODEL_CATALOGUE="${CMAKE_SOURCE_DIR}/resources/models/catalogue.json"
      SAYL_SOUNDS_FOLDER="${CMAKE_SOURCE_DIR}/resources/sounds")
  endif()
endif()

# Dictations in GNOME's Wayland session: mutter headless with XWayland started by the test, the
# desktop and input layers the application makes there (XWayland alone, since mutter offers no
# virtual keyboard), an X11 terminal and a Wayland-native one as targets.
if(TARGET sayl_shell AND TARGET sayl_transcription_service_corvane_test)
  sayl_test(sayl_gnome_wayland_end_to_end_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gnome_wayland_end_to_end_test.cpp
    DEPS
      sayl_end_to_end_platform
      sayl_shell
      corvane_parakeet_test_model_files
      corvane_silero_model_files
      platform_audio_testing
      platform_desktop_testing
      platform_input_testing
      platform_net_testing
      platform_testing
      X11::X11
    LABELS e2e qt_handoff)
  if(TARGET sayl_gnome_wayland_end_to_end_test)
    target_compile_definitions(sayl_gnome_wayland_end_to_end_test PRIVATE
      SAYL_MODEL_CATALOGUE="${CMAKE_SOURCE_DIR}/resources/models/catalogue.json"
      SAYL_SOUNDS_FOLDER="${CMAKE_SOURCE_DIR}/resources/sounds")
  endif()
endif()
