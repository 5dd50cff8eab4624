// The speech gate and the live gate on the real Silero model, over speech that espeak-ng speaks
// with silence around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/transcription/live_voice_gating.h"
#include "app/transcription/recording_speech_scores.h"
#include "app/transcription/speech_gate.h"
#include "app/transcription/testing/fake_live_recognizer.h"
#include "app/transcription/testing/task_outcome.h"
#include "app/transcription/vad_manager_speech_detector.h"
#include "engine/foundation/testing/silero_model_files.h"
#include "engine/foundation/vad_manager.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

using testing::finishTask;

constexpr double kLeadingSilence = 1.5;

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

class SpeechGateSileroTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<platform::testing::TemporaryFolder>();
    const auto spoken = *folder_ / "spoken.wav";
    // espeak-ng speaks at 22.05 kHz: the detector converts the file itself.
    ok_ = run("espeak-ng -v en-us -s 150 -w '" + spoken.string() +
              "' 'Please write down this short sentence for me.'") &&
          run("sox '" + spoken.string() + "' '" + (*folder_ / "speech.wav").string() + "' pad " +
              std::to_string(kLeadingSilence) + " 1.0") &&
          run("sox '" + (*folder_ / "speech.wav").string() +
              "' -r 16000 -c 1 -e floating-point -b 32 -t raw '" +
              (*folder_ / "speech.f32").string() + "'") &&
          run("sox -n -r 16000 -c 1 -b 16 '" + (*folder_ / "silence.wav").string() + "' trim 0 3");
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(corvane::testing::sileroModelExists())
        << corvane::testing::sileroModelMissingReason();
    ASSERT_TRUE(ok_) << "espeak-ng and sox could not make the test speech";
  }

  // The application's loading road: the model in the speech engine's models folder.
  static SpeechDetectorFactory factory() {
    const auto base = *folder_ / "Corvane";
    const auto target = base / "Models" / "silero-vad" / corvane::VadManager::modelFileName;
    if (!std::filesystem::exists(target)) {
      std::filesystem::create_directories(target);
      std::filesystem::copy(corvane::testing::sileroModelFolder(), target,
                            std::filesystem::copy_options::recursive);
    }
    return vadManagerSpeechDetectorFactory(base);
  }

  static std::vector<float> speechSamples() {
    const auto raw = *folder_ / "speech.f32";
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples(std::filesystem::file_size(raw) / sizeof(float));
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
  }

  static inline std::unique_ptr<platform::testing::TemporaryFolder> folder_;
  static inline bool ok_ = false;
};

TEST_F(SpeechGateSileroTest, AcceptsSpeechAndFindsNoneInSilence) {
  SpeechGate gate(factory());

  auto speech = finishTask(gate.detectSpeech(*folder_ / "speech.wav", SecondsRange{0.0, 0.3}));
  auto silence = finishTask(gate.detectSpeech(*folder_ / "silence.wav", std::nullopt));

  ASSERT_TRUE(speech.isSet() && silence.isSet());
  const auto spoken = speech.get();
  ASSERT_TRUE(spoken.has_value());
  EXPECT_EQ(static_cast<std::size_t>(spoken->totalChunks), (speechSamples().size() + 4095) / 4096);
  EXPECT_GE(spoken->speechChunks, 2);
  EXPECT_GE(spoken->maxProbability, 0.8f);

  const auto quiet = silence.get();
  ASSERT_TRUE(quiet.has_value());
  EXPECT_EQ(quiet->totalChunks, 12);
  EXPECT_EQ(quiet->speechChunks, 0);
  EXPECT_LT(quiet->maxProbability, 0.15f);
}

TEST_F(SpeechGateSileroTest, ScoringWhileRecordingDecidesAsTheWholeFileDoes) {
  const std::vector<float> speech = speechSamples();
  const std::size_t speechEnd = speech.size() - 16000;
  const std::size_t middle = speech.size() / 2;
  struct Recording {
    const char* name;
    std::vector<float> samples;
  };
  const Recording recordings[] = {
      {"silence", std::vector<float>(48000, 0.0f)},
      {"speech", speech},
      {"speech at the very end", {speech.begin(), speech.begin() + speechEnd}},
      {"very short", {speech.begin() + middle, speech.begin() + middle + 1600}},
      {"whole steps", {speech.begin(), speech.begin() + 10 * 4096}},
  };
  const std::optional<SecondsRange> startSound = SecondsRange{0.0, 0.3};

  SpeechGate wholeFile(factory());
  auto scores = std::make_shared<RecordingSpeechScores>();
  SpeechGate whileRecording(factory(), scores);
  ASSERT_TRUE(finishTask(whileRecording.loadSpeechDetector()).isSet());

  for (const Recording& recording : recordings) {
    // As the recorder writes it: capture buffers of 2048 samples, each handed on once written.
    const auto file = *folder_ / ("recorded " + std::string(recording.name) + ".wav");
    platform::audio::AudioFileWriter writer(file, platform::audio::AudioFileSettings{});
    const auto sink = scores->open(file);
    ASSERT_TRUE(sink);
    for (std::size_t at = 0; at < recording.samples.size(); at += 2048) {
      const auto frames =
          static_cast<std::uint32_t>(std::min<std::size_t>(2048, recording.samples.size() - at));
      auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1), frames);
      buffer->appendInterleaved(recording.samples.data() + at, frames);
      writer.write(*buffer);
      sink->append(buffer->samples(0));
    }
    writer.close();
    sink->finish();

    auto whole = finishTask(wholeFile.detectSpeech(file, startSound));
    ASSERT_TRUE(whole.isSet());
    const std::optional<SpeechDetection> expected = whole.get();
    ASSERT_TRUE(expected.has_value()) << recording.name;
    // Without its file: the decision comes from the steps scored while recording alone.
    std::filesystem::remove(file);
    auto scored = finishTask(whileRecording.detectSpeech(file, startSound));
    ASSERT_TRUE(scored.isSet());
    EXPECT_EQ(scored.get(), expected) << recording.name;
  }
}

TEST_F(SpeechGateSileroTest, TheLiveGateOpensWhenTheVoiceStarts) {
  SpeechGate gate(factory());
  auto loaded = finishTask(gate.loadSpeechDetector());
  ASSERT_TRUE(loaded.isSet());
  const auto detector = loaded.get();
  auto engine = std::make_shared<testing::FakeLiveRecognizer>();
  LiveVoiceGating gating({[] { return true; }, [] { return 1; }});
  gating.resetLiveGating(true);
  gating.beginLiveTracking(0.56);

  // The recorder's live chunks: 0.1 s each.
  const auto samples = speechSamples();
  const std::uint32_t chunkFrames = 1600;
  std::size_t fed = 0;
  for (std::size_t at = 0; at < samples.size() && !gating.liveSpeechDetected(); at += chunkFrames) {
    const auto frames =
        static_cast<std::uint32_t>(std::min<std::size_t>(chunkFrames, samples.size() - at));
    auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1), frames);
    buffer->appendInterleaved(samples.data() + at, frames);
    auto gated = finishTask(gating.gateLiveChunk(LivePCMChunk{buffer}, detector, engine));
    ASSERT_TRUE(gated.isSet());
    gated.get();
    fed = at + frames;
  }

  ASSERT_TRUE(gating.liveSpeechDetected());
  const double heardAt = static_cast<double>(fed) / 16000;
  EXPECT_GT(heardAt, kLeadingSilence - 0.3);
  EXPECT_LT(heardAt, kLeadingSilence + 1.5);
  // Every held chunk reached the recognizer, in order, and went through the gap watch.
  EXPECT_EQ(engine->appends().size(), (fed + chunkFrames - 1) / chunkFrames);
  EXPECT_NEAR(gating.liveFedSeconds(), heardAt, 1e-9);
}

}  // namespace
}  // namespace sayl
