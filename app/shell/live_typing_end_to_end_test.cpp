// Type as you speak end to end on the application's own service graph with the speech side the
// application ships: the model manager downloads a tiny live model set from a loopback model hub
// into the speech engine's one models folder, then a held hot key on a private X server records
// from a private sound server, the live session's recognizer (built by the production factories)
// hears the audio as it comes, its partial transcripts are typed into a window of another
// process while the key is still held, and the final text lands in the history.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "app/history/transcription_entry.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/testing/dictation_stage.h"
#include "app/shell/testing/end_to_end_platform.h"
#include "engine/asr/nemotron/nemotron_chunk_size.h"
#include "engine/asr/nemotron/testing/multilingual_test_models.h"
#include "engine/asr/nemotron/testing/nemotron_test_models.h"
#include "engine/asr/streaming/testing/unified_test_models.h"
#include "engine/models/repo.h"
#include "engine/models/testing/test_files.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/input/input_backend.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/wait_until.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace sayl {
namespace live_typing_end_to_end_test {

namespace fs = std::filesystem;
using platform::desktop::testing::TestWindow;
using platform::testing::waitUntil;

// A private X server with a session bus (the paste's accessibility fallback looks for one).
const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment(true);

constexpr std::uint32_t sampleRate = testing::kSpeechSampleRate;
// One encoder frame of the tiny Unified models.
constexpr std::size_t unifiedFrameSamples = 1280;

using testing::samplesOf;
using testing::writeSamples;

// Every file of `folder` on the hub under `repo` at revision "main", below `prefix`.
void publishFolder(platform::net::testing::TestHub& hub, corvane::Repo repo, const fs::path& folder,
                   const std::string& prefix = {}) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    hub.addFile(corvane::repoId(repo), "main",
                prefix + entry.path().lexically_relative(folder).generic_string(),
                corvane::testing::readFile(entry.path()));
  }
}

// Tone bursts the tiny Unified models hear: a burst of three frames says "beep", two one-frame
// bursts a frame apart say "boop"; the kinds alternate, with silence between them. The models
// look at one instant of each frame, and where the live stream's frames fall depends on when the
// recording began: where a one-frame burst straddles two frames' instants it reads as a long one,
// and "boop" is lost. So the four words come twice, the second time half a frame later: wherever
// the frames fall, one of the two is heard as "beep boop beep boop".
std::vector<float> unifiedBursts() {
  std::vector<float> audio;
  const auto frames = [&audio](int count, bool sounding) {
    for (std::size_t i = 0; i < count * unifiedFrameSamples; ++i) {
      const double at = static_cast<double>(audio.size()) / sampleRate;
      audio.push_back(
          sounding ? static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * at)) : 0.0f);
    }
  };
  for (int copy = 0; copy < 2; ++copy) {
    if (copy == 1) audio.insert(audio.end(), unifiedFrameSamples / 2, 0.0f);
    for (int word = 0; word < 4; ++word) {
      frames(6, false);
      if (word % 2 == 0) {
        frames(3, true);
      } else {
        frames(1, true);
        frames(1, false);
        frames(1, true);
      }
    }
  }
  frames(6, false);
  return audio;
}

// Tone bursts of a quarter second, 0.8 s apart, after a quiet half second: the tiny multilingual
// models answer each onset with a pair of words "wA wB" whose numbers follow the stream's frame,
// which the live timing decides.
std::vector<float> multilingualBursts() {
  std::vector<float> audio(static_cast<std::size_t>(3.0 * sampleRate), 0.0f);
  for (int burst = 0; burst < 3; ++burst) {
    const auto first = static_cast<std::size_t>((0.5 + 0.8 * burst) * sampleRate);
    for (std::size_t i = first; i < first + sampleRate / 4; ++i) {
      const double at = static_cast<double>(i) / sampleRate;
      audio[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * at));
    }
  }
  return audio;
}

// A live engine as the application ships it, with the tiny set the test puts on the hub, what
// the test plays to it after the spoken sentence (which lets the speech gate pass) and a pattern
// of words the kept text holds.
struct LiveEngineCase {
  const char* name;
  const char* model;
  std::function<void(platform::net::testing::TestHub&)> publish;
  std::function<std::vector<float>()> heard;
  const char* heldWords;
};

std::string caseName(const ::testing::TestParamInfo<LiveEngineCase>& info) {
  return info.param.name;
}

// The application's own platform on this session's X server and the private sound server,
// typing live through a listen-only source of its own as the application does, with its folders
// in the test's folder and the speech side the application ships; only the microphone
// permission, the appearance and the updater are doubles.
class LiveTypingEndToEndTest : public ::testing::TestWithParam<LiveEngineCase> {
 protected:
  void SetUp() override {
    if (const auto missing = testing::DictationStage::unavailable()) GTEST_SKIP() << *missing;
    ASSERT_TRUE(stage_.prepare());
    const fs::path sentence = stage_.folder() / "sentence.wav";
    ASSERT_TRUE(testing::writeSpokenSentence(stage_.folder(), sentence))
        << "espeak-ng and sox could not make the test speech";
    std::vector<float> samples = samplesOf(sentence);
    const std::vector<float> heard = GetParam().heard();
    samples.insert(samples.end(), heard.begin(), heard.end());
    samples.insert(samples.end(), sampleRate, 0.0f);
    audio_ = stage_.folder() / "audio.wav";
    writeSamples(audio_, samples);

    GetParam().publish(stage_.hub());
    stage_.selectModel(GetParam().model);
    stage_.platform().defaults.set("typeAsYouSpeakEnabled", true);
    AppPlatform made = stage_.makePlatform();
    made.liveTypingSource = platform::input::makeListenOnlySource(made.input.roads);
    ASSERT_TRUE(stage_.start(std::move(made), GetParam().model));
  }

  testing::DictationStage stage_;
  fs::path audio_;
};

TEST_P(LiveTypingEndToEndTest, TypesPartialsWhileTheKeyIsHeldAndKeepsTheFinalText) {
  TestWindow window;

  ASSERT_TRUE(stage_.holdHotKey());
  ASSERT_TRUE(stage_.play(audio_));
  // The recognizer's partials reached the window before the dictation ended.
  EXPECT_TRUE(waitUntil([&] { return !window.text().empty(); }));
  const std::string typedLive = window.text();
  ASSERT_TRUE(stage_.releaseKeys());

  ASSERT_TRUE(waitUntil([&] { return stage_.history().size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return stage_.dictationFinished(); }));
  const auto entry = stage_.history().front();
  EXPECT_EQ(entry->modelName(), GetParam().model);
  // The history keeps the engine's text, the window its cleaned form (a capital at the start,
  // a space after the last word typed live): what was typed live and what the finish added make
  // up the same words.
  const auto words = [](const std::string& text) {
    return platform::text::foldedCaseAndDiacritics(platform::text::trimmingWhitespace(text));
  };
  const std::string kept = words(entry->text());
  EXPECT_FALSE(kept.empty());
  EXPECT_TRUE(std::regex_search(kept, std::regex(GetParam().heldWords))) << entry->text();
  EXPECT_TRUE(kept.starts_with(words(typedLive))) << entry->text() << " / " << typedLive;
  EXPECT_TRUE(waitUntil([&] { return words(window.text()) == kept; }))
      << window.text() << " / " << entry->text();
  // The engine found the set where the manager had put it: nothing was fetched again.
  EXPECT_EQ(stage_.hub().requests().size(), stage_.downloadRequests());
}

INSTANTIATE_TEST_SUITE_P(
    Engines, LiveTypingEndToEndTest,
    ::testing::Values(LiveEngineCase{"Unified", "parakeet-unified-en-0.6b",
                                     [](platform::net::testing::TestHub& hub) {
                                       publishFolder(hub, corvane::Repo::parakeetUnified,
                                                     corvane::testing::unifiedTestModelFolder());
                                     },
                                     unifiedBursts, "beep boop beep boop"},
                      // The tiny English set emits a token per 80 ms chunk whatever it hears.
                      LiveEngineCase{
                          "Nemotron", "nemotron-streaming-en-0.6b",
                          [](platform::net::testing::TestHub& hub) {
                            publishFolder(
                                hub, corvane::Repo::nemotronStreaming1120,
                                corvane::testing::nemotronTestModelFolder(),
                                corvane::subdirectory(corvane::NemotronChunkSize::ms1120) + "/");
                          },
                          [] { return std::vector<float>(); }, "t0 t2 t4 t6 t0"},
                      // Its language tag never reaches the text: only word pairs do.
                      LiveEngineCase{"NemotronMultilingual", "nemotron-multilingual-0.6b",
                                     [](platform::net::testing::TestHub& hub) {
                                       publishFolder(
                                           hub, corvane::Repo::nemotronMultilingual,
                                           corvane::testing::multilingualTestModelFolder(),
                                           "multilingual/2240ms/");
                                     },
                                     multilingualBursts, "^w[0-9]+ w[0-9]+( w[0-9]+ w[0-9]+)*$"}),
    caseName);

}  // namespace live_typing_end_to_end_test
}  // namespace sayl
