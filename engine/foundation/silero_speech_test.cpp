// The detector on the real Silero model, fed speech that espeak-ng speaks with silence around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/testing/silero_model_files.h"
#include "engine/foundation/vad_manager.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

constexpr double kLeadingSilence = 2.0;
constexpr double kTrailingSilence = 3.0;

// 16 kHz mono float samples of the sentence with silence before and after.
std::vector<float> spokenSignal(const std::filesystem::path& folder) {
  const auto wav = folder / "speech.wav";
  const auto raw = folder / "speech.f32";
  const std::string speak = "espeak-ng -v en-us -s 150 -w '" + wav.string() +
                            "' 'The quick brown fox jumps over the lazy dog. "
                            "Voice activity detection finds speech in audio.'";
  const std::string convert =
      "sox '" + wav.string() + "' -r 16000 -c 1 -e floating-point -b 32 -t raw '" + raw.string() +
      "' pad " + std::to_string(kLeadingSilence) + " " + std::to_string(kTrailingSilence);
  if (std::system(speak.c_str()) != 0 || std::system(convert.c_str()) != 0) {
    ADD_FAILURE() << "espeak-ng and sox could not make the test speech";
    return {};
  }
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> samples(std::filesystem::file_size(raw) / sizeof(float));
  in.read(reinterpret_cast<char*>(samples.data()),
          static_cast<std::streamsize>(samples.size() * sizeof(float)));
  return samples;
}

class SileroSpeechTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temporary_ = std::make_unique<platform::testing::TemporaryFolder>();
    folder_ = temporary_->path();
    samples_ = spokenSignal(folder_);
    // Where the voice really is: the first and last samples above a quiet floor.
    for (std::size_t i = 0; i < samples_.size(); ++i) {
      if (std::fabs(samples_[i]) > 0.01f) {
        if (speechStart_ == 0) speechStart_ = static_cast<std::int64_t>(i);
        speechEnd_ = static_cast<std::int64_t>(i) + 1;
      }
    }
  }
  static void TearDownTestSuite() { temporary_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(testing::sileroModelExists()) << testing::sileroModelMissingReason();
    ASSERT_GT(speechEnd_, speechStart_);
  }

  static std::unique_ptr<VadManager> manager(float threshold) {
    VadConfig config;
    config.defaultThreshold = threshold;
    return std::make_unique<VadManager>(config,
                                        platform::ml::MLModel::load(testing::sileroModelFolder()));
  }

  static inline std::unique_ptr<platform::testing::TemporaryFolder> temporary_;
  static inline std::filesystem::path folder_;
  static inline std::vector<float> samples_;
  static inline std::int64_t speechStart_ = 0;
  static inline std::int64_t speechEnd_ = 0;
};

TEST_F(SileroSpeechTest, ChunksAreSpeechWhereTheVoiceIsAndSilentElsewhere) {
  const auto detector = manager(0.5f);
  const std::vector<VadResult> results = detector->process(samples_);
  ASSERT_EQ(results.size(), (samples_.size() + 4095) / 4096);
  int speechChunks = 0;
  int voicedChunks = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto begin = static_cast<std::int64_t>(i) * 4096;
    const auto end = begin + 4096;
    if (end <= speechStart_ || begin >= speechEnd_ + 8000) {
      EXPECT_LT(results[i].probability, 0.5f) << "chunk " << i << " lies in silence";
    } else if (begin >= speechStart_ && end <= speechEnd_) {
      ++speechChunks;
      voicedChunks += results[i].isVoiceActive ? 1 : 0;
    }
  }
  ASSERT_GT(speechChunks, 10);
  // Pauses between words and sentences fall inside the spoken stretch too.
  EXPECT_GE(voicedChunks * 5, speechChunks * 3) << voicedChunks << " of " << speechChunks;
}

// The application's way in: the model found in the models folder below a base folder.
TEST_F(SileroSpeechTest, LoadsFromTheModelsFolder) {
  const auto base = folder_ / "Corvane";
  const auto target = base / "Models" / "silero-vad" / VadManager::modelFileName;
  std::filesystem::create_directories(target);
  std::filesystem::copy(testing::sileroModelFolder(), target,
                        std::filesystem::copy_options::recursive);
  VadConfig config;
  config.defaultThreshold = 0.5f;
  const platform::log::ScopedCaptureSink capture;
  const auto detector = VadManager::load(config, base);
  ASSERT_TRUE(detector->isAvailable());
  EXPECT_EQ(detector->config(), config);
  std::vector<std::string> messages;
  for (const auto& record : capture.records()) {
    if (record.category == "VadManager") messages.push_back(record.message);
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "VAD model loaded successfully");
  EXPECT_TRUE(std::regex_match(messages[1], std::regex(R"(VAD system initialized in \d+\.\d\ds)")))
      << messages[1];
  const auto results = detector->process(samples_);
  EXPECT_TRUE(std::ranges::any_of(results, [](const VadResult& r) { return r.isVoiceActive; }));
}

// A 44.1 kHz stereo file of the same speech is brought to 16 kHz mono before scoring.
TEST_F(SileroSpeechTest, AudioFileIsConvertedBeforeScoring) {
  const auto stereo = folder_ / "stereo.wav";
  const std::string convert = "sox -t raw -r 16000 -c 1 -e floating-point -b 32 '" +
                              (folder_ / "speech.f32").string() + "' -r 44100 -c 2 -b 16 '" +
                              stereo.string() + "' vol 0.9";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  const auto detector = manager(0.5f);
  const std::vector<VadResult> fromFile = detector->process(stereo);
  const std::vector<VadResult> fromSamples = detector->process(samples_);
  ASSERT_NEAR(static_cast<double>(fromFile.size()), static_cast<double>(fromSamples.size()), 1);
  // Two resamplings and 16-bit samples move single probabilities, not where speech is.
  const auto voiced = [](const std::vector<VadResult>& results) {
    return std::count_if(results.begin(), results.end(),
                         [](const VadResult& result) { return result.isVoiceActive; });
  };
  EXPECT_NEAR(static_cast<double>(voiced(fromFile)), static_cast<double>(voiced(fromSamples)), 3);
  for (std::size_t i = 0; i < fromFile.size(); ++i) {
    const auto begin = static_cast<std::int64_t>(i) * 4096;
    if (begin + 4096 <= speechStart_ || begin >= speechEnd_ + 8000) {
      EXPECT_FALSE(fromFile[i].isVoiceActive) << "chunk " << i << " lies in silence";
    }
  }
}

TEST_F(SileroSpeechTest, SegmentsCoverTheSpeechAndNothingElse) {
  const auto detector = manager(0.5f);
  const auto segments = detector->segmentSpeech(samples_, VadSegmentationConfig::defaultConfig());
  ASSERT_FALSE(segments.empty());
  const double start = static_cast<double>(speechStart_) / 16000;
  const double end = static_cast<double>(speechEnd_) / 16000;
  EXPECT_LE(segments.front().startTime, start + 0.5);
  EXPECT_GE(segments.back().endTime, end - 0.5);
  for (const VadSegment& segment : segments) {
    EXPECT_GE(segment.startTime, start - 0.5);
    EXPECT_LE(segment.endTime, end + 1.0);
  }
}

// The application's live gate: threshold 0.15, 4,096-sample chunks, the default configuration.
TEST_F(SileroSpeechTest, StreamStartsAtTheVoiceAndEndsAfterIt) {
  const auto detector = manager(0.15f);
  VadStreamState state = VadStreamState::initial();
  std::vector<VadStreamEvent> events;
  for (std::size_t offset = 0; offset < samples_.size(); offset += 4096) {
    const auto chunk = std::span<const float>(samples_).subspan(
        offset, std::min<std::size_t>(4096, samples_.size() - offset));
    const VadStreamResult result = detector->processStreamingChunk(
        chunk, state, VadSegmentationConfig::defaultConfig(), true, 2);
    state = result.state;
    if (result.event) events.push_back(*result.event);
  }
  EXPECT_EQ(state.processedSamples, static_cast<std::int64_t>(samples_.size()));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].isSpeechStart());
  EXPECT_GE(events[0].sampleIndex, speechStart_ - 4096 - 1600);
  EXPECT_LE(events[0].sampleIndex, speechStart_ + 4096);
  EXPECT_TRUE(events[1].isSpeechEnd());
  EXPECT_GE(events[1].sampleIndex, speechEnd_ - 4096);
  EXPECT_LE(events[1].sampleIndex, speechEnd_ + 16000);
  EXPECT_NEAR(*events[1].time, static_cast<double>(events[1].sampleIndex) / 16000, 0.005);
}

}  // namespace
}  // namespace corvane
