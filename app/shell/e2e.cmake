# The end-to-end tests: the application's own service graph on stand-ins the test starts (a
# private X server or Wayland compositor, a sound server, a loopback model hub), the real Silero
# detector and the speech side the application ships running tiny model sets. The sets are made
# at build time where the transcription service's own tests of them are (Debian's python3-onnx
# and numpy). The desktop's test environments make the application, so the tests take
# GoogleTest's own main.

# The paths of this clone's model catalogue and sounds, which the test platform hands the
# application (testing/app_dependencies_platform.h).
set(SAYL_END_TO_END_DEFINITIONS
  SAYL_MODEL_CATALOGUE="${CMAKE_SOURCE_DIR}/resources/models/catalogue.json"
  SAYL_SOUNDS_FOLDER="${CMAKE_SOURCE_DIR}/resources/sounds")

# The application's own platform on a test's X server, sound server and hub, the stage a dictation
# stands on, the window manager's stacking of its windows, what the screen shows, and the rows
# that end a test program standing on it, shared by the end-to-end tests.
if(TARGET sayl_shell)
  set(_sayl_end_to_end_sources
    ${CMAKE_CURRENT_LIST_DIR}/testing/end_to_end_platform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/testing/dictation_stage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/testing/client_stacking.cpp
    ${CMAKE_CURRENT_LIST_DIR}/testing/screen_image.cpp
    ${CMAKE_CURRENT_LIST_DIR}/testing/program_ending.cpp)
  sayl_module(sayl_end_to_end_platform
    SOURCES ${_sayl_end_to_end_sources}
    DEPS sayl_shell sayl_production_speech sayl_sound_server sayl_recording_app
      corvane_silero_model_files
      corvane_parakeet_test_model_files
      platform_audio platform_audio_testing platform_desktop_testing platform_input_testing
      platform_net_testing platform_async_testing platform_testing sayl_test_helper_processes
      sayl_test_program_folders X11::X11)
  sayl_path_definitions(sayl_end_to_end_platform
    FILES ${_sayl_end_to_end_sources} DEFINITIONS ${SAYL_END_TO_END_DEFINITIONS})
endif()

# An end-to-end test, which needs the transcription service's test `NEEDS` for its model sets:
#   sayl_end_to_end_test(NAME SOURCES a_test.cpp NEEDS service_test DEPS extra [DEFINITIONS ...])
function(sayl_end_to_end_test name)
  cmake_parse_arguments(ARG "" "NEEDS" "SOURCES;DEPS;DEFINITIONS" ${ARGN})
  if(NOT TARGET sayl_end_to_end_platform OR NOT TARGET ${ARG_NEEDS})
    return()
  endif()
  sayl_test(${name}
    SOURCES ${ARG_SOURCES}
    DEPS sayl_end_to_end_platform ${ARG_DEPS}
    LABELS e2e qt_handoff)
  if(TARGET ${name})
    sayl_path_definitions(${name}
      FILES ${ARG_SOURCES} DEFINITIONS ${SAYL_END_TO_END_DEFINITIONS} ${ARG_DEFINITIONS})
  endif()
endfunction()

# The dictation road: a held hot key on a private X server records espeak-ng's speech, the tiny
# Parakeet set downloaded from the hub transcribes it, the paste and the history follow.
sayl_end_to_end_test(sayl_dictation_end_to_end_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dictation_end_to_end_test.cpp
  NEEDS sayl_transcription_service_corvane_test)

# Type as you speak on the same kind of graph, with the tiny live model sets.
sayl_end_to_end_test(sayl_live_typing_end_to_end_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/live_typing_end_to_end_test.cpp
  NEEDS sayl_transcription_service_unified_onnx_test
  DEPS corvane_unified_test_model_files corvane_nemotron_test_model_files
    corvane_nemotron_multilingual_test_model_files platform_text)

# The whole application as a user meets it, on the same kind of stand-ins with a window manager:
# its windows, status-area menu and indicator, the onboarding at first launch, failures told in
# the indicator, the microphone and the updater as the application ships them, Diagnostics, and
# a second launch of the real executable.
sayl_end_to_end_test(sayl_application_end_to_end_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_end_to_end_test.cpp
  NEEDS sayl_transcription_service_corvane_test
  DEPS sayl_standard_indicator sayl_ui_diagnostics Qt6::Quick Qt6::Test Qt6::Widgets
  DEFINITIONS SAYL_EXECUTABLE="$<TARGET_FILE:sayl>")
if(TARGET sayl_application_end_to_end_test)
  add_dependencies(sayl_application_end_to_end_test sayl)
endif()

# A new user's first run: the onboarding downloads the model and moves the hot key, the settings
# window records another, and dictations follow on each.
sayl_end_to_end_test(sayl_first_run_end_to_end_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/first_run_end_to_end_test.cpp
  NEEDS sayl_transcription_service_corvane_test
  DEPS sayl_ui sayl_standard_indicator sayl_ui_setup Qt6::Quick)

# The dictation road in a Wayland session: sway with XWayland started by the test, the desktop and
# input layers the application makes there, a Wayland-native terminal as the target.
sayl_end_to_end_test(sayl_wayland_dictation_end_to_end_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wayland_dictation_end_to_end_test.cpp
  NEEDS sayl_transcription_service_corvane_test)

# Dictations in GNOME's Wayland session: mutter headless with XWayland started by the test, the
# desktop and input layers the application makes there (XWayland alone, since mutter offers no
# virtual keyboard), an X11 terminal and a Wayland-native one as targets.
sayl_end_to_end_test(sayl_gnome_wayland_end_to_end_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gnome_wayland_end_to_end_test.cpp
  NEEDS sayl_transcription_service_corvane_test)

# The real `sayl` ended by a signal or by its X server ending, moments after a dictation's release,
# on a desktop of each case's own.
if(TARGET sayl_end_to_end_platform AND TARGET sayl_transcription_service_corvane_test)
  sayl_test(sayl_quit_end_to_end_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/quit_end_to_end_test.cpp
    DEPS sayl_end_to_end_platform
    MAIN qt
    LABELS e2e)
  if(TARGET sayl_quit_end_to_end_test)
    sayl_path_definitions(sayl_quit_end_to_end_test
      FILES ${CMAKE_CURRENT_LIST_DIR}/quit_end_to_end_test.cpp
      DEFINITIONS ${SAYL_END_TO_END_DEFINITIONS} SAYL_EXECUTABLE="$<TARGET_FILE:sayl>")
    add_dependencies(sayl_quit_end_to_end_test sayl)
  endif()
endif()
