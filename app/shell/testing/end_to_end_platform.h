#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/app_dependencies.h"
#include "platform/input/input_access.h"
#include "platform/log/capture_sink.h"

namespace platform::audio::testing {
class PulseTestServer;
}

namespace sayl::testing {

class AppTestPlatform;

// The application's own platform for the end-to-end tests: this session's X server and input,
// the private sound server at `soundServer`, the model hub at `hubBaseURL`, the folders of
// `testPlatform`, the speech side the application ships and a real recorder. Only the microphone
// permission, the appearance and the updater stay `testPlatform`'s doubles. The kernel's input
// devices are looked for where `devices` says.
AppPlatform makeEndToEndPlatform(AppTestPlatform& testPlatform, const std::string& soundServer,
                                 const std::string& hubBaseURL,
                                 const platform::input::InputDevicePaths& devices = {});

// Downloads `model` through the model manager, as the user starts it from the settings.
::testing::AssertionResult downloadWithManager(ModelManager& manager, const std::string& model);

// Writes what the application logged during a test to standard error, for a test that failed.
void printCapturedLog(const platform::log::ScopedCaptureSink& log);

// Plays `file` into `sink` while this thread serves the application's events; the sink reports
// the end of playback a little late, so a recording ends in silence.
::testing::AssertionResult playInto(platform::audio::testing::PulseTestServer& server,
                                    const std::filesystem::path& file, const std::string& sink);

// The real Silero model where the speech engine looks for it in its models folder.
void placeSileroModel(const std::filesystem::path& modelsFolder);

// The rate of the test speech: the recorder's own.
inline constexpr std::uint32_t kSpeechSampleRate = 16000;

// The samples of a mono audio file; a 16 kHz mono float WAV file of samples.
std::vector<float> samplesOf(const std::filesystem::path& file);
void writeSamples(const std::filesystem::path& file, const std::vector<float>& samples);

// espeak-ng's sentence after a second of silence (a null sink swallows the first moments of a
// stream) and half a second after it, at `sentence`: 16 kHz mono float, which the speech detector
// hears and in which the tiny models find no word. False when espeak-ng or sox (working in
// `folder`) fail.
bool writeSpokenSentence(const std::filesystem::path& folder,
                         const std::filesystem::path& sentence);

// Speech the tiny Parakeet set transcribes, at `speech`: espeak-ng's sentence after a second of
// silence (a null sink swallows the first moments of a stream), then half a second held at 10.0.
// Real speech never reaches past full scale, where the tiny models' joint reads a word: token 9
// ("w9") at each frame it reaches, so play it into a sink that mixes in 32-bit float. False when
// espeak-ng or sox (working in `folder`) fail.
bool writeTinyModelSpeech(const std::filesystem::path& folder, const std::filesystem::path& speech);

}  // namespace sayl::testing
