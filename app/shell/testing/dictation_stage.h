#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/app_dependencies.h"
#include "app/shell/testing/app_dependencies_platform.h"
#include "platform/audio/testing/pulse_test_server.h"
#include "platform/input/input_access.h"
#include "platform/log/capture_sink.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
class TranscriptionEntry;
}

namespace sayl::testing {

// Nothing of the application records, and no claim on its work is held.
bool workIsOver(AppDependencies& app);

// A null sink that mixes in 32-bit float, so samples beyond full scale reach the recorder.
inline constexpr const char* kSpeechSink = "speechsink";

// Loads `kSpeechSink` into `server`.
void loadSpeechSink(platform::audio::testing::PulseTestServer& server);
// Plugs in the default microphone, which hears whatever plays into `kSpeechSink` (and, given a
// `roomNoise` amplitude, the noise of a room all the while), and returns the index of the module
// that unplugs it.
std::uint32_t plugSpeechMicrophone(platform::audio::testing::PulseTestServer& server,
                                   double roomNoise = 0);

// What an end-to-end dictation stands on, brought up in the order a test asks for it: the
// application's log, captured and written out when the test failed; a test folder that also
// holds the home and XDG_DATA_HOME, so whatever would still fall back on the engine's own default
// or on a home lands there; a loopback model hub the speech engine fetches from; a private sound
// server whose microphone hears `kSpeechSink`; then the application's service graph on them. When
// it goes it lets go of the keys still held, waits for the work a dictation started to end (its
// transcript pasted) and closes the application before its sound server.
class DictationStage {
 public:
  DictationStage();
  ~DictationStage();
  DictationStage(const DictationStage&) = delete;
  DictationStage& operator=(const DictationStage&) = delete;

  // Why this machine cannot stage a dictation, for GTEST_SKIP, or nothing.
  static std::optional<std::string> unavailable();

  // The real Silero model in the speech engine's models folder, and the sound server with its
  // speech sink and microphone.
  ::testing::AssertionResult prepare();
  // Speech the tiny Parakeet set transcribes, at `speech()`.
  ::testing::AssertionResult writeSpeech();

  void selectModel(const std::string& model);
  // The tiny Parakeet set on the hub under the name of the model the user dictates with, which is
  // selected.
  static constexpr const char* dictationModel = "parakeet-tdt-0.6b-v2";
  void offerDictationModel();
  // The application's own platform on the stage (see makeEndToEndPlatform).
  AppPlatform makePlatform(const platform::input::InputDevicePaths& devices = {});
  // The application on `made`: once its model manager is ready, `download` (when given) is
  // downloaded as the user starts it from the settings; then the coordinator starts and its hot
  // key is listened for.
  ::testing::AssertionResult start(AppPlatform made,
                                   const std::optional<std::string>& download = std::nullopt);
  void closeApplication() { dependencies_.reset(); }

  // Presses `keys` through xdotool by their X key codes, in order, and waits for the recording
  // to start, a dictation of its own: the last transcript read from then on is this one's.
  // `releaseKeys` lets them go again, the last first.
  ::testing::AssertionResult holdKeys(const std::vector<std::string>& keys);
  ::testing::AssertionResult releaseKeys();
  // The default hot key, right Alt held alone. By its X key code: xdotool given the name may
  // press both sides.
  ::testing::AssertionResult holdHotKey() { return holdKeys({hotKeyCode()}); }
  static std::string hotKeyCode();

  // Plays `file` into the speech sink (see playInto).
  ::testing::AssertionResult play(const std::filesystem::path& file);
  // A dictation of `file`: the default hot key held while it plays.
  ::testing::AssertionResult dictate(const std::filesystem::path& file);
  // The transcript of the dictation the keys were last held for, once its work is over (pasted,
  // or given up), or nothing when it brought none.
  std::optional<std::string> waitForTranscript();

  // A dictation's work was claimed and every claim is released again.
  bool dictationFinished();
  // Nothing records, and no claim on the application's work is held.
  bool workIsOver();
  std::vector<std::shared_ptr<TranscriptionEntry>> history();

  AppDependencies& app() { return *dependencies_; }
  AppTestPlatform& platform() { return platform_; }
  platform::net::testing::TestHub& hub() { return hub_; }
  platform::audio::testing::PulseTestServer& server() { return *server_; }
  const platform::log::ScopedCaptureSink& log() const { return log_; }
  const std::filesystem::path& folder() const { return folder_.path(); }
  std::filesystem::path speech() const { return folder_.path() / "speech.wav"; }
  std::uint32_t microphoneModule() const { return microphoneModule_; }
  // What the hub had been asked once the download was done.
  std::size_t downloadRequests() const { return downloadRequests_; }

 private:
  platform::log::ScopedCaptureSink log_;
  platform::testing::TemporaryFolder folder_;
  platform::testing::ScopedEnvironment environment_;
  AppTestPlatform platform_;
  platform::net::testing::TestHub hub_;
  std::optional<platform::audio::testing::PulseTestServer> server_;
  std::uint32_t microphoneModule_ = 0;
  std::unique_ptr<AppDependencies> dependencies_;
  std::size_t downloadRequests_ = 0;
  std::vector<std::string> heldKeys_;
  // The work ledger's last claim before the keys were last held.
  std::int64_t claimsBeforeDictation_ = 0;
};

}  // namespace sayl::testing
