#include "engine/asr/streaming/sliding_window_asr_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"
#include "engine/asr/vocabulary/ctc_keyword_spotter.h"
#include "engine/asr/vocabulary/ctc_models.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/foundation/asr_error.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace sliding_window_asr_manager_test {

using testing::ScriptedParakeetModels;

// Windows on whole encoder frames: 20-frame chunks with 10 frames of context on each side, and
// text confirmed after 2 s of stream.
SlidingWindowAsrConfig alignedConfig() {
  SlidingWindowAsrConfig config = SlidingWindowAsrConfig::withChunk(1.6, 0.85);
  config.leftContextSeconds = 0.8;
  config.rightContextSeconds = 0.8;
  config.minContextForConfirmation = 2.0;
  return config;
}

// `samples` of silence with `token` at each stream frame of `frameTokens`.
std::vector<float> speech(int samples, const std::vector<std::pair<int, int>>& frameTokens,
                          float confidence = 1.0f) {
  std::vector<float> audio(static_cast<std::size_t>(samples), 0.0f);
  for (const auto& [frame, token] : frameTokens) {
    ScriptedParakeetModels::writeToken(audio, frame, token, 1, confidence);
  }
  audio.resize(static_cast<std::size_t>(samples));
  return audio;
}

std::shared_ptr<platform::audio::PcmBuffer> bufferOf(std::span<const float> samples,
                                                     double sampleRate = 16000) {
  const auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(sampleRate, 1),
                                                       static_cast<std::uint32_t>(samples.size()));
  buffer->appendInterleaved(samples.data(), static_cast<std::uint32_t>(samples.size()));
  return buffer;
}

class Recognizer {
 public:
  explicit Recognizer(SlidingWindowAsrConfig config = alignedConfig(),
                      ScriptedParakeetModels::Options options = {})
      : scripted_(AsrModelVersion::v2, std::move(options)), manager_(std::move(config)) {
    manager_.loadModelsWithProvided(scripted_.models());
  }

  SlidingWindowAsrManager& manager() { return manager_; }
  ScriptedParakeetModels& scripted() { return scripted_; }

 private:
  ScriptedParakeetModels scripted_;
  SlidingWindowAsrManager manager_;
};

TEST(SlidingWindowAsrManagerTest, WindowScheduleOfTheDefaultPreset) {
  struct Case {
    const char* name;
    std::vector<int> feeds;
    std::vector<int> liveLengths;
    std::vector<int> allLengths;
  };
  // Lengths as the preprocessor hears them: a window without text before it is padded to whole
  // frames while that fits the model (208000 → 208640); a full 240000 is not.
  const Case cases[] = {
      {"two live windows and a short last one",
       {400000},
       {208640, 240000},
       {208640, 240000, 208640}},
      {"arriving in pieces",
       {100000, 108000, 176000, 16000},
       {208640, 240000},
       {208640, 240000, 208640}},
      {"all in the flush", {100000}, {}, {101120}},
      {"a flush of a full centre and a rest", {207999}, {}, {176640, 208640}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recognizer r(SlidingWindowAsrConfig::defaultConfig());
    r.manager().start(AudioSource::microphone);
    for (const int feed : c.feeds) r.manager().processNewSamples(std::vector<float>(feed));
    EXPECT_EQ(r.scripted().audioLengths(), c.liveLengths);
    r.manager().finish();
    EXPECT_EQ(r.scripted().audioLengths(), c.allLengths);
  }
}

TEST(SlidingWindowAsrManagerTest, StreamedBuffersAreConvertedAndDecodedInOrder) {
  Recognizer r;
  r.manager().start(AudioSource::system);
  EXPECT_EQ(r.manager().audioSource(), AudioSource::system);
  const auto audio = speech(96000, {{5, 20}, {30, 21}, {50, 22}, {70, 23}});
  for (std::size_t at = 0; at < audio.size(); at += 7000) {
    const std::size_t length = std::min<std::size_t>(7000, audio.size() - at);
    r.manager().streamAudio(bufferOf(std::span<const float>(audio).subspan(at, length)));
  }
  EXPECT_EQ(r.manager().finish(), "w20 w21 w22 w23");
  EXPECT_EQ(r.manager().accumulatedTokenTimestamps(), (std::vector<int>{5, 30, 50, 70}));
  // After finish the queue is closed for good.
  r.manager().streamAudio(bufferOf(audio));
  EXPECT_EQ(r.manager().finish(), "w20 w21 w22 w23");
}

TEST(SlidingWindowAsrManagerTest, BuffersInAnotherFormatAreResampled) {
  Recognizer r(SlidingWindowAsrConfig::defaultConfig());
  r.manager().start(AudioSource::microphone);
  const std::vector<float> tone(96000, 0.0f);
  r.manager().streamAudio(bufferOf(tone, 48000));
  r.manager().finish();
  // 2 s at 48 kHz are 32000 samples at 16 kHz: one window of 25 whole frames.
  EXPECT_EQ(r.scripted().audioLengths(), std::vector<int>{32000});
}

TEST(SlidingWindowAsrManagerTest, ConfidentWindowsConfirmTheTextBeforeThem) {
  Recognizer r;
  r.manager().start(AudioSource::microphone);
  auto updates = r.manager().transcriptionUpdates();
  // Window 1 (2.4 s of stream) and window 2 are confident; window 3 is not.
  const auto audio = speech(102400, {{5, 20},
                                     {35, 21},
                                     {
                                         55,
                                         22,
                                     },
                                     {75, 23}});
  std::vector<float> quiet = audio;
  ScriptedParakeetModels::writeToken(quiet, 55, 22, 1, 0.2f);
  r.manager().processNewSamples(std::span<const float>(quiet).first(38400));
  EXPECT_EQ(r.manager().volatileTranscript(), "w20");
  EXPECT_EQ(r.manager().confirmedTranscript(), "");
  r.manager().processNewSamples(std::span<const float>(quiet).subspan(38400, 25600));
  EXPECT_EQ(r.manager().confirmedTranscript(), "w20");
  EXPECT_EQ(r.manager().volatileTranscript(), "w21");
  r.manager().processNewSamples(std::span<const float>(quiet).subspan(64000, 25600));
  EXPECT_EQ(r.manager().confirmedTranscript(), "w20");
  EXPECT_EQ(r.manager().volatileTranscript(), "w21 w22");

  std::vector<bool> confirmed;
  std::vector<std::string> texts;
  while (auto update = updates.tryNext()) {
    confirmed.push_back(update->isConfirmed);
    texts.push_back(update->text);
    EXPECT_FALSE(update->ctcDetectedTerms) << "no boosting configured";
  }
  EXPECT_EQ(confirmed, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(texts, (std::vector<std::string>{"w20", "w21", "w22"}));
}

TEST(SlidingWindowAsrManagerTest, NothingIsConfirmedBeforeEnoughStreamHasArrived) {
  const testing::DebugLogCapture log;
  Recognizer r(SlidingWindowAsrConfig::defaultConfig());
  r.manager().start(AudioSource::microphone);
  r.manager().processNewSamples(speech(128000, {{5, 20}}));
  EXPECT_EQ(r.manager().finish(), "w20");
  EXPECT_EQ(r.manager().confirmedTranscript(), "");
  EXPECT_EQ(r.manager().volatileTranscript(), "w20");
  const auto messages = log.messages("SlidingWindowASR");
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& message) {
    return message.starts_with("VOLATILE (1.0): insufficient context (8.0s)");
  }));
}

TEST(SlidingWindowAsrManagerTest, OnlyTheNewestUpdatesStreamReceives) {
  Recognizer r;
  r.manager().start(AudioSource::microphone);
  // Nobody reads yet: this window's update is not kept for a later reader.
  r.manager().processNewSamples(speech(38400, {{5, 20}}));
  auto first = r.manager().transcriptionUpdates();
  auto second = r.manager().transcriptionUpdates();
  r.manager().processNewSamples(speech(25600, {}));
  EXPECT_FALSE(first.tryNext());
  ASSERT_TRUE(second.tryNext());

  // The older stream ending must not silence the newer one.
  first.terminate();
  r.manager().processNewSamples(speech(25600, {}));
  EXPECT_TRUE(second.tryNext());

  second.terminate();
  r.manager().processNewSamples(speech(25600, {}));
  auto third = r.manager().transcriptionUpdates();
  EXPECT_FALSE(third.tryNext());
}

TEST(SlidingWindowAsrManagerTest, FinishThrowsTheLastErrorWhenEveryWindowFailed) {
  ScriptedParakeetModels::Options options;
  options.encoderNeedsUnknownInput = true;
  Recognizer r(alignedConfig(), options);
  r.manager().start(AudioSource::microphone);
  r.manager().processNewSamples(speech(64000, {{5, 20}}));
  EXPECT_EQ(r.manager().failedWindowCount(), 2);
  try {
    r.manager().finish();
    FAIL() << "expected the last window's error";
  } catch (const SlidingWindowAsrError& error) {
    EXPECT_EQ(error.kind(), SlidingWindowAsrErrorKind::modelProcessingFailed);
  }
}

TEST(SlidingWindowAsrManagerTest, StartNeedsModelsAndAValidWindow) {
  SlidingWindowAsrManager withoutModels(alignedConfig());
  try {
    withoutModels.start(AudioSource::microphone);
    FAIL() << "expected notInitialized";
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRErrorKind::notInitialized);
  }
  SlidingWindowAsrConfig tooLong = SlidingWindowAsrConfig::defaultConfig();
  tooLong.leftContextSeconds = 4.0;
  Recognizer r(tooLong);
  EXPECT_THROW(r.manager().start(AudioSource::microphone), SlidingWindowAsrError);
}

TEST(SlidingWindowAsrManagerTest, FinishBeforeStartReturnsTheTranscriptsAsTheyAre) {
  Recognizer r;
  EXPECT_EQ(r.manager().finish(), "");
}

TEST(SlidingWindowAsrManagerTest, ResetStartsTheScheduleAndTheTextAfresh) {
  Recognizer r;
  r.manager().start(AudioSource::microphone);
  r.manager().processNewSamples(speech(38400, {{5, 20}}));
  ASSERT_EQ(r.manager().volatileTranscript(), "w20");
  r.manager().reset();
  EXPECT_EQ(r.manager().volatileTranscript(), "");
  EXPECT_TRUE(r.manager().accumulatedTokens().empty());
  r.manager().processNewSamples(speech(38400, {{7, 21}}));
  EXPECT_EQ(r.manager().accumulatedTokenTimestamps(), std::vector<int>{7});
}

TEST(SlidingWindowAsrManagerTest, CancelEndsTheUpdatesAndTheInput) {
  Recognizer r;
  r.manager().start(AudioSource::microphone);
  auto updates = r.manager().transcriptionUpdates();
  r.manager().cancel();
  EXPECT_FALSE(updates.next()) << "the stream ends instead of waiting";
  r.manager().streamAudio(bufferOf(speech(38400, {{5, 20}})));
  EXPECT_EQ(r.manager().finish(), "");
}

// CTC models that hear nothing but blanks, with a letter tokenizer: no term is ever detected.
class SilentCtcModels {
 public:
  explicit SilentCtcModels(const std::filesystem::path& folder) {
    using platform::ml::MLModelDescription;
    using platform::ml::MLMultiArray;
    using platform::ml::MLMultiArrayDataType;
    using platform::ml::testing::multiArrayFeature;
    using platform::ml::testing::ScriptedModel;
    using platform::ml::testing::ScriptedOutputs;
    constexpr int frames = 188;
    constexpr int blank = 27;
    MLModelDescription mel;
    mel.inputDescriptions = {multiArrayFeature("audio", {1, CtcKeywordSpotter::maxModelSamples},
                                               MLMultiArrayDataType::float32),
                             multiArrayFeature("audio_length", {1}, MLMultiArrayDataType::int32)};
    mel_ = std::make_unique<ScriptedModel>(
        folder / "MelSpectrogram.mlmodelc", mel, [](const auto&, auto*) {
          return ScriptedOutputs{
              {"melspectrogram_features",
               MLMultiArray::create({1, 1, frames}, MLMultiArrayDataType::float32)}};
        });
    MLModelDescription encoder;
    encoder.inputDescriptions = {
        multiArrayFeature("melspectrogram_features", {1, 1, frames}, MLMultiArrayDataType::float32),
        multiArrayFeature("mel_length", {1}, MLMultiArrayDataType::int32)};
    encoder_ = std::make_unique<ScriptedModel>(
        folder / "AudioEncoder.mlmodelc", encoder, [](const auto&, auto*) {
          auto logits = MLMultiArray::create({1, frames, blank + 1}, MLMultiArrayDataType::float32);
          for (std::int64_t t = 0; t < frames; ++t) {
            const std::int64_t index[] = {0, t, blank};
            logits->setValue(index, 9.0);
          }
          return ScriptedOutputs{{"ctc_head_raw_output", logits}};
        });
    std::string vocab = R"("▁": 0)";
    for (char c = 'a'; c <= 'z'; ++c) {
      vocab += ", \"" + std::string(1, c) + "\": " + std::to_string(c - 'a' + 1);
      models_.vocabulary[c - 'a' + 1] = std::string(1, c);
    }
    models_.vocabulary[0] = "▁";
    std::ofstream(folder / "tokenizer.json")
        << R"({"model": {"type": "BPE", "vocab": {)" << vocab << R"(}, "merges": []}})";
    models_.melSpectrogram = platform::ml::MLModel::load(folder / "MelSpectrogram.mlmodelc");
    models_.encoder = platform::ml::MLModel::load(folder / "AudioEncoder.mlmodelc");
    models_.folder = folder;
  }

  const CtcModels& models() const { return models_; }

 private:
  std::unique_ptr<platform::ml::testing::ScriptedModel> mel_;
  std::unique_ptr<platform::ml::testing::ScriptedModel> encoder_;
  CtcModels models_;
};

TEST(SlidingWindowAsrManagerTest, BoostedWindowsReportTheirTermsAndFinishWithTheRenderedText) {
  const platform::testing::TemporaryFolder folder;
  const SilentCtcModels ctc(folder.path());
  Recognizer r;
  CustomVocabularyContext vocabulary;
  vocabulary.terms = {CustomVocabularyTerm("Kubernetes")};
  r.manager().configureVocabularyBoosting(vocabulary, ctc.models());
  r.manager().start(AudioSource::microphone);
  auto updates = r.manager().transcriptionUpdates();
  r.manager().processNewSamples(speech(38400, {{5, 20}, {7, 21}}));
  const auto update = updates.tryNext();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->text, "w20 w21");
  // The spotter may list a weak detection; nothing is replaced.
  EXPECT_TRUE(update->ctcDetectedTerms);
  EXPECT_FALSE(update->ctcAppliedTerms);
  EXPECT_EQ(r.manager().finish(), "w20 w21") << "the transcripts, not the raw tokens";
}

TEST(SlidingWindowAsrManagerTest, RenderedLastWordFollowsTheAppliedReplacement) {
  using Result = VocabularyRescorer::RescoringResult;
  const std::vector<Result> applied{{"netties", 0, std::string("Kubernetes"), 0, true, ""}};
  EXPECT_EQ(SlidingWindowAsrManager::renderedLastWord("i use cooper Netties.", "i use Kubernetes.",
                                                      applied),
            "Kubernetes");
  EXPECT_EQ(SlidingWindowAsrManager::renderedLastWord("i use it", "i use it!", {}), "it!");
  EXPECT_EQ(SlidingWindowAsrManager::renderedLastWord("  ", "x", {}), std::nullopt);
}

}  // namespace sliding_window_asr_manager_test
}  // namespace corvane
