#include "engine/diarization/offline/offline_embedding_extractor.h"

#include <gtest/gtest.h>

#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/testing/tone_speakers.h"
#include "engine/foundation/array_audio_sample_source.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::offline_embedding_extractor_test {
namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

// A model of `description` that is never asked for a prediction.
class DescribedModel {
 public:
  DescribedModel(const std::filesystem::path& folder, const std::string& name,
                 MLModelDescription description)
      : scripted_(folder / name, std::move(description),
                  [](const auto&, auto*) { return ScriptedOutputs{}; }),
        model_(platform::ml::MLModel::load(folder / name)) {}
  std::shared_ptr<const platform::ml::MLModel> model() const { return model_; }

 private:
  ScriptedModel scripted_;
  std::shared_ptr<platform::ml::MLModel> model_;
};

MLFeatureDescription floats(const char* name, std::vector<std::int64_t> shape) {
  return multiArrayFeature(name, std::move(shape), MLMultiArrayDataType::float32);
}

MLModelDescription describing(std::vector<MLFeatureDescription> inputs,
                              std::vector<MLFeatureDescription> outputs) {
  MLModelDescription description;
  description.inputDescriptions = std::move(inputs);
  description.outputDescriptions = std::move(outputs);
  return description;
}

TEST(OfflineEmbeddingExtractorTest, ReadsItsShapesFromTheModels) {
  platform::testing::TemporaryFolder folder;
  const DescribedModel fbank(
      folder.path(), "FBank.mlmodelc",
      describing({floats("audio", {1, 1, 200000})}, {floats("fbank_features", {1, 1, 80, 998})}));
  const DescribedModel embedding(
      folder.path(), "Embedding.mlmodelc",
      describing({floats("fbank_features", {1, 1, 80, 998}), floats("weights", {-1, -1})},
                 {floats("embedding", {1, 256})}));
  const PLDATransform plda(nullptr, {});
  struct Case {
    std::int64_t batchSize;
    std::int64_t limit;
  };
  for (const Case c : {Case{0, 1}, Case{100, 32}, Case{8, 8}}) {
    OfflineDiarizerConfig config;
    config.embedding.batchSize = c.batchSize;
    const auto extractor =
        OfflineEmbeddingExtractor::make(fbank.model(), embedding.model(), plda, config);
    EXPECT_EQ(extractor.modelBatchLimit(), c.limit);
    EXPECT_EQ(extractor.audioSampleCount(), 160000) << "a window, the rest stays zero";
    EXPECT_EQ(extractor.fbankInputShape(), (std::vector<std::int64_t>{1, 1, 200000}));
    EXPECT_EQ(extractor.weightFrameCount(), 589);
    EXPECT_EQ(extractor.weightInputShape(), (std::vector<std::int64_t>{1, 589}));
  }
}

TEST(OfflineEmbeddingExtractorTest, RefusesModelsThatLackAFeature) {
  platform::testing::TemporaryFolder folder;
  const auto audio = floats("audio", {1, 1, 160000});
  const auto features = floats("fbank_features", {1, 1, 80, 998});
  const auto weights = floats("weights", {1, 589});
  const auto embedding = floats("embedding", {1, 256});
  MLFeatureDescription unconstrained = audio;
  unconstrained.multiArrayConstraint.reset();
  struct Case {
    MLModelDescription fbank;
    MLModelDescription embedding;
    const char* message;
  };
  const Case cases[] = {
      {describing({unconstrained}, {features}), describing({features, weights}, {embedding}),
       "FBANK model is missing `audio` multiarray input; required for offline pipeline"},
      {describing({audio}, {}), describing({features, weights}, {embedding}),
       "FBANK model missing `fbank_features` multiarray output"},
      {describing({audio}, {features}), describing({weights}, {embedding}),
       "Embedding model missing `fbank_features` multiarray input"},
      {describing({audio}, {features}), describing({features}, {embedding}),
       "Embedding model missing `weights` multiarray input"},
      {describing({audio}, {features}), describing({features, weights}, {}),
       "Embedding model missing `embedding` multiarray output"},
  };
  int made = 0;
  for (const Case& c : cases) {
    const std::string suffix = std::to_string(made++);
    const DescribedModel fbank(folder.path(), "FBank" + suffix + ".mlmodelc", c.fbank);
    const DescribedModel model(folder.path(), "Embedding" + suffix + ".mlmodelc", c.embedding);
    try {
      OfflineEmbeddingExtractor::make(fbank.model(), model.model(), PLDATransform(nullptr, {}), {});
      ADD_FAILURE() << c.message;
    } catch (const OfflineDiarizationError& error) {
      EXPECT_EQ(error.kind(), OfflineDiarizationErrorKind::modelNotLoaded);
      EXPECT_EQ(std::string(error.what()), std::string("Model not loaded: ") + c.message);
    }
  }
}

OfflineEmbeddingExtractor toneExtractor(const testing::ToneModels& tones,
                                        OfflineDiarizerConfig config = {}) {
  const auto models = tones.models();
  return OfflineEmbeddingExtractor::make(models.fbankModel, models.embeddingModel,
                                         PLDATransform(models.pldaRhoModel, models.pldaPsi),
                                         config);
}

// `chunks` windows of 200 frames in which speaker 0 holds the first half and speaker 1 the
// second, one window every 2 s.
SegmentationOutput halvedWindows(std::int64_t chunks) {
  SegmentationOutput output;
  output.numChunks = chunks;
  output.numFrames = 200;
  output.numSpeakers = 3;
  output.frameDuration = 0.05;
  for (std::int64_t c = 0; c < chunks; ++c) {
    output.chunkOffsets.push_back(2.0 * static_cast<double>(c));
    std::vector<std::vector<float>> frames(200, {0.0f, 0.0f, 0.0f});
    for (std::size_t f = 0; f < 200; ++f) frames[f][f < 100 ? 0 : 1] = 1.0f;
    output.speakerWeights.push_back(frames);
  }
  return output;
}

TEST(OfflineEmbeddingExtractorTest, EmbedsEveryKeptMaskInWindowAndSpeakerOrder) {
  platform::testing::TemporaryFolder folder;
  const testing::ToneModels tones(folder.path());
  OfflineDiarizerConfig config;
  config.embedding.batchSize = 5;
  SegmentationOutput segmentation = halvedWindows(6);
  segmentation.chunkOffsets.resize(5);     // the last window is placed by its index
  segmentation.speakerWeights[2].clear();  // a window without frames yields nothing
  const auto embeddings =
      toneExtractor(tones, config)
          .extractEmbeddings(testing::toneRecording({{0, 0.0, 60.0}}, 60.0), segmentation);
  ASSERT_EQ(embeddings.size(), 10u);
  std::vector<std::pair<std::int64_t, std::int64_t>> order;
  for (const auto& embedding : embeddings) {
    order.emplace_back(embedding.chunkIndex, embedding.speakerIndex);
    EXPECT_EQ(embedding.embedding256.size(), 256u);
    EXPECT_EQ(embedding.rho128.size(), 128u);
  }
  EXPECT_EQ(order,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{
                {0, 0}, {0, 1}, {1, 0}, {1, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}}));
  EXPECT_DOUBLE_EQ(embeddings[8].startTime, 50.0);  // 5 × the 10 s window
  EXPECT_DOUBLE_EQ(embeddings[9].endTime, 60.0);
  EXPECT_DOUBLE_EQ(embeddings[3].startTime, 2.0 + 100 * 0.05);
}

TEST(OfflineEmbeddingExtractorTest, SimilarMasksReuseEmbeddingsWithinOneFilterBankBatch) {
  platform::testing::TemporaryFolder folder;
  struct Case {
    std::int64_t batchSize;
    int predictions;  // the warm-up, then two speakers per filter-bank batch
  };
  for (const Case c : {Case{32, 3}, Case{3, 5}}) {
    const testing::ToneModels tones(folder / std::to_string(c.batchSize));
    OfflineDiarizerConfig config;
    config.embedding.batchSize = c.batchSize;
    config.embedding.skipStrategy =
        OfflineDiarizerConfig::EmbeddingSkipStrategy::maskSimilarity(0.9f);
    const auto embeddings =
        toneExtractor(tones, config)
            .extractEmbeddings(testing::toneRecording({{0, 0.0, 30.0}}, 30.0), halvedWindows(6));
    EXPECT_EQ(embeddings.size(), 12u);
    EXPECT_EQ(tones.embeddingPredictions(), c.predictions) << "batch " << c.batchSize;
  }
}

TEST(OfflineEmbeddingExtractorTest, EmbedsASpanRepeatedToAWindow) {
  platform::testing::TemporaryFolder folder;
  const testing::ToneModels tones(folder.path());
  const auto extractor = toneExtractor(tones);
  const ArrayAudioSampleSource source(testing::toneRecording({{1, 0.0, 1.0}, {2, 1.0, 3.0}}, 3.0));
  const auto second = extractor.embedSpan(source, -1.0, 1.0);
  EXPECT_EQ(second[40], 1.0f) << "speaker 1's block";
  EXPECT_EQ(extractor.embedSpan(source, 1.0, 30.0)[80], 1.0f);
  for (const auto& [start, end] : std::vector<std::pair<double, double>>{{3.0, 2.5}, {3.0, 4.0}}) {
    try {
      extractor.embedSpan(source, start, end);
      ADD_FAILURE() << start;
    } catch (const OfflineDiarizationError& error) {
      if (start == 3.0 && end == 2.5) {
        EXPECT_STREQ(error.what(), "Processing failed: embedSpan: empty span [3.0s, 2.5s)");
      }
    }
  }
  EXPECT_EQ(repeatToLength(std::vector<float>{1.0f, 2.0f, 3.0f}, 7),
            (std::vector<float>{1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 3.0f, 1.0f}));
  EXPECT_EQ(repeatToLength({}, 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

TEST(OfflineEmbeddingExtractorTest, MaskCosineSimilarity) {
  struct Case {
    std::vector<float> a, b;
    float similarity;
  };
  const Case cases[] = {{{1, 0}, {0, 1}, 0.0f},
                        {{1, 2}, {2, 4}, 1.0f},
                        {{0, 0}, {1, 1}, 0.0f},
                        {{1, 2}, {1, 2, 3}, 0.0f},
                        {{}, {}, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(maskCosineSimilarity(c.a, c.b), c.similarity, 1e-6);
}

}  // namespace
}  // namespace corvane::offline_embedding_extractor_test
