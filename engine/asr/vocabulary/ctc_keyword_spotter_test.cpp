#include "engine/asr/vocabulary/ctc_keyword_spotter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/asr/vocabulary/testing/debug_lines.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace ctc_keyword_spotter_test {
namespace {

using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;
using Rows = CtcKeywordSpotter::LogProbRows;

constexpr int window = CtcKeywordSpotter::maxModelSamples;
constexpr int framesPerWindow = 188;
constexpr int vocabularySize = 3;  // tokens 0, 1, 2; the blank is 3
constexpr int blank = vocabularySize;
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

enum class ScoresLayout { frameMajorLogits, tokenMajorLogits, frameMajorProbabilities };

struct ModelSetup {
  ScoresLayout layout = ScoresLayout::frameMajorLogits;
  bool halfPrecisionAudio = false;
};

// The logits a frame gets: the token named by the sample value at the frame's start scores 4,
// the others (blank included) 0.
std::vector<float> frameLogits(float sample) {
  std::vector<float> logits(vocabularySize + 1, 0.0f);
  const int token = static_cast<int>(std::lround(sample));
  logits[static_cast<std::size_t>(token >= 0 && token <= blank ? token : blank)] = 4.0f;
  return logits;
}

// Scripted CTC models: the mel model keeps each frame's first sample as its feature, the encoder
// turns it into scores of the chosen layout.
class ScriptedCtcModels {
 public:
  ScriptedCtcModels(const std::filesystem::path& folder, ModelSetup setup) {
    MLModelDescription mel;
    mel.inputDescriptions = {
        setup.halfPrecisionAudio
            ? multiArrayFeature("audio", {window}, MLMultiArrayDataType::float16)
            : multiArrayFeature("audio", {1, window}, MLMultiArrayDataType::float32),
        multiArrayFeature("audio_length", {1}, MLMultiArrayDataType::int32)};
    melModel_ = std::make_unique<
        ScriptedModel>(folder / "MelSpectrogram.mlmodelc", mel, [](const auto& input, auto*) {
      const MLMultiArray& audio = inputArray(input, "audio");
      auto features = MLMultiArray::create({1, 1, framesPerWindow}, MLMultiArrayDataType::float32);
      for (int f = 0; f < framesPerWindow; ++f) {
        features->setValue(f, audio.value(static_cast<std::int64_t>(f) * 1276));
      }
      return ScriptedOutputs{
          {"melspectrogram_features", features},
          {"mel_length", MLMultiArray::create({1}, MLMultiArrayDataType::int32, framesPerWindow)}};
    });
    MLModelDescription encoder;
    encoder.inputDescriptions = {
        multiArrayFeature("melspectrogram_features", {1, 1, framesPerWindow},
                          MLMultiArrayDataType::float32),
        multiArrayFeature("mel_length", {1}, MLMultiArrayDataType::int32),
        multiArrayFeature("input_1", {1, 1, 1, 1}, MLMultiArrayDataType::float16)};
    encoderModel_ = std::make_unique<ScriptedModel>(
        folder / "AudioEncoder.mlmodelc", encoder, [setup](const auto& input, auto*) {
          const MLMultiArray& features = inputArray(input, "melspectrogram_features");
          const std::int64_t values = vocabularySize + 1;
          const bool tokenMajor = setup.layout == ScoresLayout::tokenMajorLogits;
          auto scores = MLMultiArray::create(
              tokenMajor ? std::vector<std::int64_t>{1, values, 1, framesPerWindow}
                         : std::vector<std::int64_t>{1, framesPerWindow, values},
              MLMultiArrayDataType::float32);
          for (std::int64_t t = 0; t < framesPerWindow; ++t) {
            std::vector<float> row = frameLogits(static_cast<float>(features.value(t)));
            if (setup.layout == ScoresLayout::frameMajorProbabilities) {
              row = CtcKeywordSpotter::logSoftmax(row, 1.0f);
              for (float& x : row) x = std::exp(x);
            }
            for (std::int64_t v = 0; v < values; ++v) {
              const std::int64_t frameMajor[] = {0, t, v};
              const std::int64_t tokenMajorIndex[] = {0, v, 0, t};
              scores->setValue(tokenMajor ? std::span<const std::int64_t>(tokenMajorIndex)
                                          : std::span<const std::int64_t>(frameMajor),
                               row[static_cast<std::size_t>(v)]);
            }
          }
          const char* name = setup.layout == ScoresLayout::frameMajorProbabilities
                                 ? "ctc_head_output"
                                 : "ctc_head_raw_output";
          return ScriptedOutputs{{name, scores}};
        });
    models_.melSpectrogram = platform::ml::MLModel::load(folder / "MelSpectrogram.mlmodelc");
    models_.encoder = platform::ml::MLModel::load(folder / "AudioEncoder.mlmodelc");
    models_.vocabulary = {{0, "\xE2\x96\x81ku"}, {1, "ber"}, {2, "netes"}};
  }

  CtcKeywordSpotter spotter(bool debugMode = false) const {
    CtcKeywordSpotter spotter(models_, blank);
    spotter.setDebugMode(debugMode);
    return spotter;
  }
  int melPredictions() const { return melModel_->predictionCount(); }

 private:
  std::unique_ptr<ScriptedModel> melModel_;
  std::unique_ptr<ScriptedModel> encoderModel_;
  CtcModels models_;
};

// Blank audio with token ids spoken at the given model frames of a full window.
std::vector<float> audioSpelling(std::size_t length, const std::map<int, int>& tokenAtFrame) {
  std::vector<float> audio(length, static_cast<float>(blank));
  for (const auto& [frame, token] : tokenAtFrame) {
    const std::size_t at = static_cast<std::size_t>(frame) * 1276;
    for (std::size_t i = at; i < std::min(length, at + 1276); ++i)
      audio[i] = static_cast<float>(token);
  }
  return audio;
}

class CtcKeywordSpotterTest : public ::testing::Test {
 protected:
  platform::testing::TemporaryFolder folder_;
};

TEST_F(CtcKeywordSpotterTest, ReadsEveryLayoutAsLogProbabilities) {
  const std::vector<float> expectedToken = CtcKeywordSpotter::logSoftmax(frameLogits(1), 1.0f);
  const std::vector<float> expectedBlank = CtcKeywordSpotter::logSoftmax(frameLogits(3), 1.0f);
  const ModelSetup setups[] = {
      {ScoresLayout::frameMajorLogits, false},
      {ScoresLayout::tokenMajorLogits, true},
      // Probabilities are taken as they are: a log-softmax of them would flatten the rows.
      {ScoresLayout::frameMajorProbabilities, false},
  };
  for (const ModelSetup& setup : setups) {
    const ScriptedCtcModels models(folder_.path(), setup);
    const auto result = models.spotter().computeLogProbs(audioSpelling(window, {{10, 1}}));
    ASSERT_EQ(result.logProbs.size(), static_cast<std::size_t>(framesPerWindow));
    EXPECT_EQ(result.totalFrames, framesPerWindow);
    EXPECT_EQ(result.audioSamplesUsed, window);
    EXPECT_DOUBLE_EQ(result.frameDuration, 240000.0 / framesPerWindow / 16000);
    for (std::size_t v = 0; v <= vocabularySize; ++v) {
      EXPECT_NEAR(result.logProbs[10][v], expectedToken[v], 1e-5) << static_cast<int>(setup.layout);
      EXPECT_NEAR(result.logProbs[0][v], expectedBlank[v], 1e-5) << static_cast<int>(setup.layout);
    }
  }
}

TEST_F(CtcKeywordSpotterTest, TrimsFramesPastTheAudio) {
  const ScriptedCtcModels models(folder_.path(), {});
  const auto spotter = models.spotter();
  const auto result = spotter.computeLogProbs(audioSpelling(100000, {}));
  EXPECT_EQ(result.logProbs.size(), 79u);
  EXPECT_DOUBLE_EQ(result.frameDuration, 100000.0 / 79 / 16000);
  EXPECT_EQ(spotter.trimToValidFrames(Rows(188, {0.0f}), 0).size(), 1u);
}

TEST_F(CtcKeywordSpotterTest, AveragesOverlappingWindowsInTheProbabilityDomain) {
  const ScriptedCtcModels models(folder_.path(), {});
  const auto spotter = models.spotter();
  // Token 2 sits 5 frames before the end of the first window, which the second window sees
  // as its frame 163 - 5 - ... within its first 25 frames; the two views average.
  const std::vector<float> audio = audioSpelling(480000, {{183, 2}});
  const auto result = spotter.computeLogProbsChunked(audio);
  EXPECT_EQ(models.melPredictions(), 3);
  // 188 rows, then each later window less the 25 averaged ones: 163, then 51 - 25.
  EXPECT_EQ(result.logProbs.size(), 188u + 163u + 26u);
  EXPECT_EQ(result.audioSamplesUsed, 480000);
  const auto first = spotter.computeLogProbs(std::span(audio).subspan(0, window));
  const auto second = spotter.computeLogProbs(std::span(audio).subspan(208000, window));
  const std::size_t k = 25;
  for (std::size_t i = 0; i < k; ++i) {
    const auto expected = CtcKeywordSpotter::averageInProbabilityDomain(
        first.logProbs[framesPerWindow - k + i], second.logProbs[i]);
    for (std::size_t v = 0; v <= vocabularySize; ++v) {
      EXPECT_NEAR(result.logProbs[framesPerWindow - k + i][v], expected[v], 1e-6);
    }
  }
  EXPECT_EQ(result.logProbs[framesPerWindow], second.logProbs[k]);
}

TEST(CtcKeywordSpotterMathTest, AveragingAndLogSoftmax) {
  const float v = -1.5f;
  EXPECT_FLOAT_EQ(CtcKeywordSpotter::averageInProbabilityDomain(std::vector{v}, std::vector{v})[0],
                  v);
  EXPECT_FLOAT_EQ(
      CtcKeywordSpotter::averageInProbabilityDomain(std::vector{minusInfinity}, std::vector{v})[0],
      v - 0.6931472f);
  EXPECT_EQ(CtcKeywordSpotter::averageInProbabilityDomain(std::vector{minusInfinity},
                                                          std::vector{minusInfinity})[0],
            minusInfinity);
  const auto row = CtcKeywordSpotter::logSoftmax(std::vector{1.0f, 2.0f, 3.0f}, 2.0f);
  const double sum = std::exp(0.5) + std::exp(1.0) + std::exp(1.5);
  EXPECT_NEAR(row[2], 1.5 - std::log(sum), 1e-6);
  const auto biased = CtcKeywordSpotter::applyLogSoftmax({{0, 0}, {}}, 1, 1.0f, 0.5f);
  EXPECT_NEAR(biased[0][1], std::log(0.5) - 0.5, 1e-6);
  EXPECT_TRUE(biased[1].empty());
}

TEST_F(CtcKeywordSpotterTest, SpotsTermsWithTheirTimes) {
  const ScriptedCtcModels models(folder_.path(), {});
  CustomVocabularyContext vocabulary;
  vocabulary.terms = {
      CustomVocabularyTerm("Kubernetes", {}, {}, {}, std::vector<int>{0, 1, 2}),
      CustomVocabularyTerm("Kub", {}, {}, {}, std::vector<int>{0}),  // too short at 4
      CustomVocabularyTerm("Empty", {}, {}, std::vector<int>{0}, std::vector<int>{}),
      CustomVocabularyTerm("Netes", {}, {}, std::vector<int>{2, 2}),  // spoken once only
  };
  vocabulary.minTermLength = 4;
  const auto result = models.spotter().spotKeywordsWithLogProbs(
      audioSpelling(window, {{25, 0}, {27, 1}, {30, 2}}), vocabulary, -1.0f);
  ASSERT_EQ(result.detections.size(), 1u);
  const auto& hit = result.detections[0];
  EXPECT_EQ(hit.term.text(), "Kubernetes");
  EXPECT_EQ(hit.startFrame, 25);
  EXPECT_EQ(hit.endFrame, 31);
  EXPECT_EQ(hit.totalFrames, framesPerWindow);
  EXPECT_DOUBLE_EQ(hit.startTime, 25 * result.frameDuration);
  EXPECT_DOUBLE_EQ(hit.endTime, 31 * result.frameDuration);
  EXPECT_EQ(result.logProbs.size(), static_cast<std::size_t>(framesPerWindow));

  const auto nothing = models.spotter().spotKeywordsWithLogProbs({}, vocabulary, std::nullopt);
  EXPECT_TRUE(nothing.detections.empty() && nothing.logProbs.empty());
  EXPECT_EQ(nothing.frameDuration, 0);
  EXPECT_EQ(models.melPredictions(), 1);
}

TEST_F(CtcKeywordSpotterTest, EveryIdPastTheThirdLowersTheThreshold) {
  const ScriptedCtcModels models(folder_.path(), {});
  const auto rowOf = [](int token) { return CtcKeywordSpotter::logSoftmax(frameLogits(token), 1); };
  // Tokens 0 1 0 1 0 then a blank: each spoken id scores the same log-probability per frame.
  const Rows rows = {rowOf(0), rowOf(1), rowOf(0), rowOf(1), rowOf(0), rowOf(3)};
  const float perFrame = rows[0][0];
  CustomVocabularyContext vocabulary;
  vocabulary.minTermLength = 0;
  vocabulary.terms = {CustomVocabularyTerm("pair", {}, {}, {}, std::vector<int>{0, 1}),
                      CustomVocabularyTerm("five", {}, {}, {}, std::vector<int>{0, 1, 0, 1, 0})};
  const auto spotter = models.spotter();
  // Both terms score perFrame; only the five-id term gets the bar lowered by two.
  const auto found = spotter.spotKeywordsInLogProbs(rows, vocabulary, perFrame + 1.5f, 0.08);
  ASSERT_EQ(found.detections.size(), 1u);
  EXPECT_EQ(found.detections[0].term.text(), "five");
  EXPECT_NEAR(found.detections[0].endTime, 0.4, 1e-9);
  EXPECT_EQ(found.totalFrames, 6);
  EXPECT_EQ(
      spotter.spotKeywordsInLogProbs(rows, vocabulary, perFrame - 0.01f, 0.08).detections.size(),
      2u);
  // Without a minimum, every term uses the default of -15.
  EXPECT_EQ(spotter.spotKeywordsInLogProbs(rows, vocabulary, std::nullopt, 0.08).detections.size(),
            2u);
}

TEST_F(CtcKeywordSpotterTest, ScoresATermInsideAWindow) {
  const ScriptedCtcModels models(folder_.path(), {});
  const auto spotter = models.spotter();
  const Rows rows = {{-9, -9, -9, 0}, {0, -9, -9, -9}, {-9, 0, -9, -9}, {-9, -9, -9, 0}};
  const std::vector<int> pair = {0, 1};
  EXPECT_EQ(spotter.scoreTermInWindow(rows, pair, -5, 99),
            (CtcKeywordSpotter::WindowScore{1, 3, 0.0f}));
  EXPECT_EQ(spotter.scoreTermInWindow(rows, pair, 2, 3),
            (CtcKeywordSpotter::WindowScore{2, 2, minusInfinity}));
  EXPECT_EQ(spotter.scoreTermInWindow(rows, {}, 0, 4),
            (CtcKeywordSpotter::WindowScore{0, 0, minusInfinity}));
  // A window that cannot hold the term at all scores minus infinity, not a finite stand-in
  // that could win a comparison.
  const std::vector<int> unknownIds = {7, 8};
  EXPECT_EQ(spotter.scoreTermInWindow(rows, unknownIds, 0, 4).score, minusInfinity);
}

TEST_F(CtcKeywordSpotterTest, FailsOnModelsWithoutTheExpectedOutputs) {
  platform::ml::MLModelDescription description;
  ScriptedModel mel(folder_ / "bad/MelSpectrogram.mlmodelc", description,
                    [](const auto&, auto*) { return ScriptedOutputs{}; });
  CtcModels models;
  models.melSpectrogram = platform::ml::MLModel::load(folder_ / "bad/MelSpectrogram.mlmodelc");
  models.encoder = models.melSpectrogram;
  try {
    CtcKeywordSpotter(models, 3).computeLogProbs(std::vector<float>(10, 0.0f));
    ADD_FAILURE() << "no error";
  } catch (const ASRError& error) {
    EXPECT_EQ(std::string(error.what()),
              "ASR processing failed: Missing melspectrogram_features from CTC MelSpectrogram "
              "model");
  }
}

// With debug mode on, each window says what audio it gave the models, what they answered and how
// many frames cover the audio; with it off, nothing is written.
TEST_F(CtcKeywordSpotterTest, DebugModeDescribesWhatEachWindowGaveTheModels) {
  struct Case {
    const char* name;
    ModelSetup setup;
    std::vector<float> audio;
    bool debug;
    std::vector<std::string> lines;
  };
  // Frame 39 (samples 49764 to 51039) says token 1 where the rest says the blank, 3.
  const std::vector<Case> cases{
      {"audio shorter than a window, raw logits",
       {},
       audioSpelling(100000, {{39, 1}}),
       true,
       {"  Audio input: count=100000/240000, abs_max=3.0000, mean=2.974480",
        "  mid_5=[1.0000, 1.0000, 1.0000, 1.0000, 1.0000]",
        "Mel features shape: [1, 1, 188], mel_length: 188",
        "CTC outputs available: ctc_head_raw_output=true, ctc_head_output=false",
        "CTC raw output shape: [1, 188, 4]", "Using output: ctc_head_raw_output (raw logits)",
        "[DEBUG] Trimming CTC frames:",
        "[DEBUG]   totalFrames=188, sampleCount=100000, maxModelSamples=240000",
        "[DEBUG]   samplesPerFrame=1276.60, validFrames=79, clampedFrames=79",
        "Log-probs: 79 frames (total: 188), vocab size: 4"}},
      {"a whole window of probabilities",
       {ScoresLayout::frameMajorProbabilities, false},
       audioSpelling(window, {}),
       true,
       {"  Audio input: count=240000/240000, abs_max=3.0000, mean=3.000000",
        "  mid_5=[3.0000, 3.0000, 3.0000, 3.0000, 3.0000]",
        "Mel features shape: [1, 1, 188], mel_length: 188",
        "CTC outputs available: ctc_head_raw_output=false, ctc_head_output=true",
        "CTC raw output shape: [1, 188, 4]", "Using output: ctc_head_output (post-softmax)",
        "Log-probs: 188 frames (total: 188), vocab size: 4"}},
      {"token-major logits",
       {ScoresLayout::tokenMajorLogits, true},
       std::vector<float>(window, -0.5f),
       true,
       {"  Audio input: count=240000/240000, abs_max=0.5000, mean=-0.500000",
        "  mid_5=[-0.5000, -0.5000, -0.5000, -0.5000, -0.5000]",
        "Mel features shape: [1, 1, 188], mel_length: 188",
        "CTC outputs available: ctc_head_raw_output=true, ctc_head_output=false",
        "CTC raw output shape: [1, 4, 1, 188]", "Using output: ctc_head_raw_output (raw logits)",
        "Log-probs: 188 frames (total: 188), vocab size: 4"}},
      {"debug mode off", {}, audioSpelling(100000, {}), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptedCtcModels models(folder_.path(), c.setup);
    const testing::DebugLines lines;
    models.spotter(c.debug).computeLogProbs(c.audio);
    EXPECT_EQ(lines.of("CtcKeywordSpotter"), c.lines);
  }
}

// Long audio says how it is cut into windows, what each window gave and how they were joined.
TEST_F(CtcKeywordSpotterTest, DebugModeDescribesTheWindowsOfLongAudio) {
  const ScriptedCtcModels models(folder_.path(), {});
  const testing::DebugLines lines;
  models.spotter(true).computeLogProbsChunked(audioSpelling(480000, {}));
  std::vector<std::string> chunking;
  for (const std::string& line : lines.of("CtcKeywordSpotter")) {
    const bool windowLine = line.starts_with("  Audio input") || line.starts_with("  mid_5") ||
                            line.starts_with("Mel ") || line.starts_with("CTC ") ||
                            line.starts_with("Using ") || line.starts_with("[DEBUG]") ||
                            line.starts_with("Log-probs");
    if (!windowLine) chunking.push_back(line);
  }
  // 240000 / 188 samples per frame; the last window's 64000 samples fill 51 frames.
  EXPECT_EQ(chunking, (std::vector<std::string>{
                          "=== Chunked CTC Processing ===",
                          "Total samples: 480000 (30.00s)",
                          "Chunk size: 240000, overlap: 32000, stride: 208000",
                          "Number of chunks: 3",
                          "  Chunk 1/3: samples [0-240000] = [0.00-15.00s]",
                          "    -> 188 frames, frameDuration=0.0798s",
                          "  Chunk 2/3: samples [208000-448000] = [13.00-28.00s]",
                          "    -> 188 frames, frameDuration=0.0798s",
                          "  Chunk 3/3: samples [416000-480000] = [26.00-30.00s]",
                          "    -> 51 frames, frameDuration=0.0784s",
                          "Concatenated: 377 total frames",
                          "Overlap frames averaged: 25 per boundary",
                          "==============================",
                      }));
}

// Terms shorter than the vocabulary allows, counted in characters, are named as skipped.
TEST_F(CtcKeywordSpotterTest, DebugModeNamesTheTermsTooShortToSpot) {
  struct Case {
    const char* term;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Kub", {"  Skipping 'Kub': too short (3 < 4 chars)"}},
      {"n\u00E9e", {"  Skipping 'n\u00E9e': too short (3 < 4 chars)"}},
      {"Kube", {}},
  };
  const ScriptedCtcModels models(folder_.path(), {});
  const Rows rows(6, CtcKeywordSpotter::logSoftmax(frameLogits(3), 1.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    CustomVocabularyContext vocabulary;
    vocabulary.minTermLength = 4;
    vocabulary.terms = {CustomVocabularyTerm(c.term, {}, {}, {}, std::vector<int>{0, 1})};
    const testing::DebugLines lines;
    models.spotter(true).spotKeywordsInLogProbs(rows, vocabulary, std::nullopt, 0.08);
    EXPECT_EQ(lines.of("CtcKeywordSpotter"), c.lines);
  }
}

}  // namespace
}  // namespace ctc_keyword_spotter_test
}  // namespace corvane
