#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/audio_converter.h"
#include "engine/tts/luxtts/luxtts_continuation.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace luxtts_speech_pauses_test {

// One word spoken by espeak-ng at 48 kHz with its leading and trailing silence trimmed by sox;
// empty when either program is missing.
std::vector<float> spokenWord(const platform::testing::TemporaryFolder& folder,
                              const std::string& word) {
  const auto raw = folder / (word + ".wav");
  const auto trimmed = folder / (word + "-48k.wav");
  const std::string command = "espeak-ng -v en-us -w '" + raw.string() + "' '" + word +
                              "' >/dev/null 2>&1 && sox '" + raw.string() + "' -r 48000 '" +
                              trimmed.string() +
                              "' silence 1 0.01 1% reverse silence 1 0.01 1% reverse"
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return AudioConverter(48000.0).resampleAudioFile(trimmed);
}

// Real words joined by silences of 30, 50, 150 and 250 ms: only the last two are pauses.
TEST(LuxTtsSpeechPausesTest, CountsOnlyTheLongSilencesBetweenWords) {
  platform::testing::TemporaryFolder folder;
  std::vector<float> speech;
  const std::pair<const char*, int> words[] = {
      {"hello", 30}, {"morning", 50}, {"yellow", 150}, {"window", 250}, {"lemon", 0}};
  for (const auto& [word, silenceMs] : words) {
    const std::vector<float> spoken = spokenWord(folder, word);
    if (spoken.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
    speech.insert(speech.end(), spoken.begin(), spoken.end());
    speech.insert(speech.end(), static_cast<std::size_t>(silenceMs) * 48, 0.0F);
  }
  const LuxTtsContinuation::SpeechRuns runs = LuxTtsContinuation::speechRuns(speech, 48000);
  EXPECT_EQ(runs.windowSize, 480);
  EXPECT_EQ(LuxTtsContinuation::speechPauseCount(runs.runs, runs.windowSize, 48000), 2);
}

}  // namespace luxtts_speech_pauses_test
}  // namespace corvane
