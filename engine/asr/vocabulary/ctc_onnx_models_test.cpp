#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "engine/asr/vocabulary/ctc_keyword_spotter.h"
#include "engine/asr/vocabulary/ctc_models.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/asr/vocabulary/vocabulary_boosting_session.h"
#include "engine/foundation/asr_result.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace ctc_onnx_models_test {
namespace {

// tools/engine/vocabulary/make_ctc_test_models.py: letters as pieces ("▁" 0, a to z 1 to 26),
// the blank 27; a frame is 1276 samples and the sample at its start names its piece.
const std::filesystem::path modelsRoot = SAYL_CTC_TEST_MODELS;
constexpr int blank = 27;
constexpr std::size_t values = 28;
constexpr int samplesPerFrame = 1276;
constexpr double frameDuration = 240000.0 / 188 / 16000;

std::vector<float> floatsIn(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  std::vector<float> data(static_cast<std::size_t>(in.tellg()) / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(data.data()),
          static_cast<std::streamsize>(data.size() * sizeof(float)));
  return data;
}

struct Layout {
  const char* folder;
  double tolerance;  // the probabilities pass through float16
};

class CtcOnnxModelsTest : public ::testing::TestWithParam<Layout> {};

// The scipy references do the spotter's arithmetic (log-softmax, trimming, windows of 240,000
// samples overlapping by 32,000 whose shared frames average their probabilities); the models run
// in ONNX Runtime and the spotter reads their outputs by their declared layout and type.
TEST_P(CtcOnnxModelsTest, LogProbabilitiesEqualTheScipyReference) {
  const CtcKeywordSpotter spotter(
      CtcModels::loadDirect(modelsRoot / GetParam().folder, CtcModelVariant::ctc110m), blank);
  const std::vector<float> audio = floatsIn(modelsRoot / "audio.f32");
  ASSERT_EQ(audio.size(), 480000u);
  struct Case {
    const char* reference;
    std::size_t samples;
    bool chunked;
  };
  for (const Case& c : {Case{"short.f32", 100000, false}, Case{"chunked.f32", 480000, true}}) {
    SCOPED_TRACE(c.reference);
    const std::span<const float> samples(audio.data(), c.samples);
    const auto result =
        c.chunked ? spotter.computeLogProbsChunked(samples) : spotter.computeLogProbs(samples);
    const std::vector<float> expected = floatsIn(modelsRoot / GetParam().folder / c.reference);
    ASSERT_EQ(result.logProbs.size() * values, expected.size());
    EXPECT_EQ(result.totalFrames, static_cast<int>(result.logProbs.size()));
    // A window's frame duration spreads its samples over the frames kept; the first window's
    // stands for the chunked result.
    const double durationSamples = c.chunked ? CtcKeywordSpotter::maxModelSamples : c.samples;
    const double durationFrames = c.chunked ? 188.0 : static_cast<double>(result.logProbs.size());
    EXPECT_NEAR(result.frameDuration, durationSamples / durationFrames / 16000, 1e-12);
    double worst = 0;
    for (std::size_t t = 0; t < result.logProbs.size(); ++t) {
      ASSERT_EQ(result.logProbs[t].size(), values);
      for (std::size_t v = 0; v < values; ++v) {
        worst = std::max(worst, std::abs(double(result.logProbs[t][v]) - expected[t * values + v]));
      }
    }
    EXPECT_LT(worst, GetParam().tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CtcOnnxModelsTest,
                         ::testing::Values(Layout{"logits", 1e-4}, Layout{"probabilities", 2e-3}),
                         [](const auto& info) { return std::string(info.param.folder); });

// Blank audio whose frames from `firstFrame` on spell `text` one piece every other frame; a space
// is the word-boundary piece.
void spell(std::vector<float>& audio, const std::string& text, int firstFrame) {
  int frame = firstFrame;
  for (char c : " " + text) {
    const float piece = c == ' ' ? 0.0f : static_cast<float>(c - 'a' + 1);
    std::fill_n(audio.begin() + frame * samplesPerFrame, samplesPerFrame, piece);
    frame += 2;
  }
}

TEST(CtcOnnxVocabularySession, CorrectsATranscriptFromAVocabularyFile) {
  platform::testing::TemporaryFolder folder;
  std::ofstream(folder / "terms.txt") << "Kubernetes\nTensorFlow\n";
  const CtcModels models = CtcModels::loadDirect(modelsRoot / "logits", CtcModelVariant::ctc110m);
  const auto session =
      VocabularyBoostingSession::make(CustomVocabularyContext::load(folder / "terms.txt"), models,
                                      VocabularyBoostingSession::defaultRescorerConfig());
  EXPECT_EQ(session.vocabulary().terms.size(), 2u);
  EXPECT_EQ(session.spotter().blankId(), blank);

  std::vector<float> audio(CtcKeywordSpotter::maxModelSamples, static_cast<float>(blank));
  spell(audio, "kubernetes", 11);
  spell(audio, "tensorflow", 60);
  std::vector<TokenTiming> timings;
  for (const auto& [word, first, last] :
       std::vector<std::tuple<const char*, int, int>>{{"▁I", 0, 5},
                                                      {"▁use", 5, 10},
                                                      {"▁cooper", 10, 21},
                                                      {"▁netties", 21, 33},
                                                      {"▁and", 34, 58},
                                                      {"▁tensor", 59, 70},
                                                      {"▁flow", 70, 82},
                                                      {"▁daily", 84, 90}}) {
    timings.push_back({word, 0, first * frameDuration, last * frameDuration, 1.0f});
  }
  const auto output = session.rescore("I use cooper netties and tensor flow daily", timings, audio);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->text, "I use Kubernetes and TensorFlow daily");
  EXPECT_TRUE(output->wasModified);
}

}  // namespace
}  // namespace ctc_onnx_models_test
}  // namespace corvane
