#include "engine/diarization/offline/plda_transform.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/diarization/offline/offline_diarization_error.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::plda_transform_test {
namespace {

using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

// rho[j] = 2 · embedding[j] + j, so every row shows which embedding it came from. A one-row
// batch fails when asked, to stand for a model that refuses the warm-up; `rhoValues` below 128
// gives a short output.
class ScriptedPldaModel {
 public:
  explicit ScriptedPldaModel(bool refusesOneRow = false, std::int64_t rhoValues = 128,
                             const char* outputName = "rho") {
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("embeddings", {-1, 256}, MLMultiArrayDataType::float32)};
    scripted_ = std::make_unique<ScriptedModel>(
        folder_.path() / "PldaRho.mlmodelc", description, [=, this](const auto& input, auto*) {
          const MLMultiArray& embeddings = inputArray(input, "embeddings");
          const std::int64_t m = embeddings.shape()[0];
          batches_.push_back(m);
          if (refusesOneRow && m == 1) throw std::runtime_error("one row is not enough");
          auto rho = MLMultiArray::create({m, rhoValues}, MLMultiArrayDataType::float32);
          for (std::int64_t i = 0; i < m; ++i) {
            for (std::int64_t j = 0; j < rhoValues; ++j) {
              const std::int64_t at[] = {i, j};
              rho->setValue(i * rhoValues + j, 2.0 * embeddings.value(at) + static_cast<double>(j));
            }
          }
          return ScriptedOutputs{{outputName, rho}};
        });
    model_ = platform::ml::MLModel::load(folder_.path() / "PldaRho.mlmodelc");
  }

  std::shared_ptr<const platform::ml::MLModel> model() const { return model_; }
  const std::vector<std::int64_t>& batches() const { return batches_; }

 private:
  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<ScriptedModel> scripted_;
  std::shared_ptr<platform::ml::MLModel> model_;
  std::vector<std::int64_t> batches_;
};

std::vector<std::vector<float>> numberedEmbeddings(std::size_t count) {
  std::vector<std::vector<float>> embeddings;
  for (std::size_t i = 0; i < count; ++i) embeddings.emplace_back(256, static_cast<float>(i));
  return embeddings;
}

TEST(PLDATransformTest, ProjectsInBatchesOfThirtyTwoInInputOrder) {
  const ScriptedPldaModel plda;
  const PLDATransform transform(plda.model(), std::vector<double>(128, 1.0));
  const auto rows = transform.transform(numberedEmbeddings(33));
  ASSERT_EQ(rows.size(), 33u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 128u);
    EXPECT_EQ(rows[i][0], 2.0 * i);
    EXPECT_EQ(rows[i][127], 2.0 * i + 127.0);
  }
  // The warm-up, then 32 and 1.
  EXPECT_EQ(plda.batches(), (std::vector<std::int64_t>{1, 32, 1}));
  EXPECT_EQ(transform.phiParameters().size(), 128u);
}

TEST(PLDATransformTest, NothingInRunsNothing) {
  const ScriptedPldaModel plda;
  const PLDATransform transform(plda.model(), {});
  EXPECT_TRUE(transform.transform(std::span<const std::vector<float>>{}).empty());
  EXPECT_TRUE(plda.batches().empty());
}

TEST(PLDATransformTest, AFailedWarmUpStillLetsTheBatchesRun) {
  const ScriptedPldaModel plda(true);
  const PLDATransform transform(plda.model(), {});
  EXPECT_EQ(transform.transform(numberedEmbeddings(2)).size(), 2u);
}

TEST(PLDATransformTest, RefusesWhatItCannotProject) {
  const ScriptedPldaModel plda;
  const ScriptedPldaModel shortOutput(false, 100);
  const ScriptedPldaModel wrongName(false, 128, "projection");
  const PLDATransform transform(plda.model(), {});
  auto mixed = numberedEmbeddings(4);
  mixed[2].resize(192);
  struct Case {
    const char* name;
    std::function<void()> call;
    OfflineDiarizationErrorKind kind;
    const char* description;
  };
  const Case cases[] = {
      {"a short row among good ones", [&] { transform.transform(mixed); },
       OfflineDiarizationErrorKind::invalidConfiguration,
       "Invalid configuration: Expected 256-dim embeddings, got 192"},
      {"one short embedding", [&] { transform.transform(std::vector<float>(255, 0.0f)); },
       OfflineDiarizationErrorKind::invalidConfiguration,
       "Invalid configuration: Expected 256-dim embedding, got 255"},
      {"too large a batch", [&] { transform.runRhoBatch(numberedEmbeddings(33)); },
       OfflineDiarizationErrorKind::invalidBatchSize,
       "Invalid batch size: PldaRho batch size must be <= 32, got 33"},
      {"no rho", [&] { PLDATransform(wrongName.model(), {}).transform(numberedEmbeddings(1)); },
       OfflineDiarizationErrorKind::processingFailed,
       "Processing failed: PldaRho model did not produce rho output"},
      {"rho too short",
       [&] { PLDATransform(shortOutput.model(), {}).transform(numberedEmbeddings(2)); },
       OfflineDiarizationErrorKind::processingFailed,
       "Processing failed: PldaRho model produced 200 rho values for 2 embeddings"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name;
    } catch (const OfflineDiarizationError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
      EXPECT_STREQ(error.what(), c.description) << c.name;
    }
  }
  EXPECT_TRUE(plda.batches().empty()) << "refused before any prediction";
}

TEST(PLDATransformTest, AStopBeforeABatchEndsTheCall) {
  const ScriptedPldaModel plda;
  const PLDATransform transform(plda.model(), {});
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(transform.transform(numberedEmbeddings(40), stop.get_token()),
               platform::CancellationError);
}

TEST(PLDATransformTest, RhoCosineSimilarityWantsTwoFullNonZeroVectors) {
  std::vector<double> a(128, 0.0);
  a[3] = 2.0;
  EXPECT_DOUBLE_EQ(rhoCosineSimilarity(a, a), 1.0);
  EXPECT_EQ(rhoCosineSimilarity(std::vector<double>(127, 1.0), std::vector<double>(127, 1.0)), 0.0);
  EXPECT_EQ(rhoCosineSimilarity(a, std::vector<double>(128, 0.0)), 0.0);
}

}  // namespace
}  // namespace corvane::plda_transform_test
