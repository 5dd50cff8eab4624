#include "engine/diarization/lseend/lseend_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/diarization/lseend/lseend_error.h"
#include "engine/diarization/lseend/lseend_input.h"
#include "engine/diarization/lseend/testing/scripted_lseend_model.h"
#include "engine/models/testing/download_fixture.h"
#include "platform/json/json.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::lseend_model_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using testing::smallLseendMetadata;

const fs::path kScriptedUrl = "/scripted/ls_eend_small.mlmodelc";

// Speaker 0 of output frame t carries t + 10 × the chunk's index, speaker 1 the negative.
std::vector<float> countingProbabilities(std::span<const float>, std::span<const float>,
                                         std::int64_t chunk) {
  std::vector<float> values;
  for (int t = 0; t < 4; ++t) {
    values.push_back(static_cast<float>(t + 10 * chunk));
    values.push_back(-static_cast<float>(t + 10 * chunk));
  }
  return values;
}

std::vector<float> zeros(std::size_t count) { return std::vector<float>(count, 0.0f); }

TEST(LSEENDModelTest, ReadsItsGeometryFromTheConfigText) {
  const auto metadata = smallLseendMetadata(2);
  const testing::ScriptedLseendModel scripted(kScriptedUrl, metadata, countingProbabilities);
  const LSEENDModel model(kScriptedUrl, MLComputeUnits::cpuOnly);
  EXPECT_EQ(model.metadata(), metadata);
}

TEST(LSEENDModelTest, ModelsWithoutAUsableConfigAreRefused) {
  const auto metadata = smallLseendMetadata();
  auto noHeads = metadata;
  noHeads.nHeads = 0;
  auto negativeDelay = metadata;
  negativeDelay.convDelay = -1;
  struct Case {
    const char* name;
    std::string config;
    bool decodingError;
  };
  const Case cases[] = {
      {"no config", "", false},
      {"a key missing", "{\"chunk_size\": 4}", true},
      {"no heads", noHeads.encode(), false},
      {"a negative delay", negativeDelay.encode(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::ml::testing::ScriptedModel scripted(
        kScriptedUrl, testing::lseendModelDescription(metadata, c.config),
        [](const auto&, auto*) { return platform::ml::testing::ScriptedOutputs{}; });
    try {
      LSEENDModel model(kScriptedUrl, MLComputeUnits::cpuOnly);
      ADD_FAILURE() << "loaded";
    } catch (const LSEENDError& error) {
      EXPECT_FALSE(c.decodingError);
      EXPECT_EQ(error.kind(), LSEENDErrorKind::initializationFailed);
      if (c.config.empty()) {
        EXPECT_STREQ(error.what(), "No `config` found in model metadata");
      }
    } catch (const platform::json::JsonError&) {
      EXPECT_TRUE(c.decodingError);
    }
  }
}

TEST(LSEENDInputTest, NamesItsEightInputsAndCountsTheMasksZerosAsWarmUp) {
  const auto metadata = smallLseendMetadata();
  LSEENDInput input(metadata);
  EXPECT_EQ(input.featureNames().size(), 8u);
  for (const char* name : {"features", "valid_mask", "enc_kv", "dec_scale"}) {
    EXPECT_TRUE(input.featureValue(name)) << name;
  }
  for (const char* name : {"probs", "enc_kv_new", "anything"}) {
    EXPECT_FALSE(input.featureValue(name)) << name;
  }
  EXPECT_EQ(input.predictionOptions().outputBackings.size(), 7u);
  EXPECT_EQ(input.predictionOptions().outputBackings.at("enc_kv_new"), input.state().encRetKv);

  const auto features = zeros(static_cast<std::size_t>(metadata.melFrames() * metadata.nMels));
  input.loadInputs(features, std::vector<float>{0.0f, -0.0f, 0.0f, 1.0f}, std::nullopt);
  EXPECT_EQ(input.warmupFrames(), 3);
  input.loadInputs(features, std::vector<float>{0, 1, 1, 1}, 0);
  EXPECT_EQ(input.warmupFrames(), 0);
}

TEST(LSEENDInputTest, InputsOfTheWrongSizeAreRefusedMaskFirst) {
  const auto metadata = smallLseendMetadata();
  LSEENDInput input(metadata);
  const auto features = zeros(static_cast<std::size_t>(metadata.melFrames() * metadata.nMels));
  try {
    input.loadInputs(features, std::vector<float>{1, 1, 1}, std::nullopt);
    ADD_FAILURE() << "accepted";
  } catch (const LSEENDError& error) {
    EXPECT_EQ(error.kind(), LSEENDErrorKind::invalidInputSize);
    EXPECT_STREQ(error.what(), "Input size mismatch: new=3 expected=4");
  }
  try {
    input.loadInputs(std::vector<float>{1, 2}, std::vector<float>{0, 0, 1, 1}, std::nullopt);
    ADD_FAILURE() << "accepted";
  } catch (const LSEENDError& error) {
    EXPECT_STREQ(error.what(), "Input size mismatch: new=2 expected=104");
  }
  EXPECT_EQ(input.decoderMask()->value(1), 0.0);
  EXPECT_EQ(input.decoderMask()->value(2), 1.0);
}

TEST(LSEENDStateTest, ADeepCopyOwnsItsArraysAndContentsCopyBack) {
  const auto metadata = smallLseendMetadata();
  const LSEENDState state = LSEENDState::zeroed(metadata);
  EXPECT_EQ(state.cnnWindow->shape(), (std::vector<std::int64_t>{1, 4, 2}));
  EXPECT_EQ(state.decRetKv->shape(), (std::vector<std::int64_t>{1, 3, 2, 2, 2}));
  state.decRetKv->setValue(5, 3.5);
  const LSEENDState copy = state.deepCopy();
  EXPECT_NE(copy.decRetKv, state.decRetKv);
  EXPECT_EQ(copy.decRetKv->value(5), 3.5);
  state.reset();
  EXPECT_EQ(state.decRetKv->value(5), 0.0);
  EXPECT_EQ(copy.decRetKv->value(5), 3.5);
  copy.copyContentsInto(state);
  EXPECT_EQ(state.decRetKv->value(5), 3.5);
}

TEST(LSEENDModelTest, ReturnsTheFramesAfterTheWarmUpAndAdvancesTheStateEvenWithoutAny) {
  const auto metadata = smallLseendMetadata();
  const testing::ScriptedLseendModel scripted(kScriptedUrl, metadata, countingProbabilities);
  LSEENDModel model(kScriptedUrl, MLComputeUnits::cpuOnly);
  LSEENDInput input(metadata);
  const auto features = zeros(static_cast<std::size_t>(metadata.melFrames() * metadata.nMels));

  input.loadInputs(features, std::vector<float>{0, 1, 1, 1}, std::nullopt);
  EXPECT_EQ(model.predict(input), (std::vector<float>{1, -1, 2, -2, 3, -3}));
  input.setWarmupFrames(4);
  EXPECT_TRUE(model.predict(input).empty());
  input.setWarmupFrames(0);
  // The third chunk: the state carried the two before it.
  EXPECT_EQ(model.predict(input), (std::vector<float>{20, -20, 21, -21, 22, -22, 23, -23}));
  EXPECT_EQ(testing::lseendChunkCount(*input.state().encRetScale), 3);
}

TEST(LSEENDModelTest, TheRuntimeAdvancesTheStateInPlaceThroughTheBackings) {
  LSEENDModel model(fs::path(SAYL_LSEEND_TEST_MODELS) / "ls_eend_counter.mlmodelc",
                    MLComputeUnits::cpuOnly);
  const LSEENDMetadata metadata = model.metadata();
  EXPECT_EQ(metadata, smallLseendMetadata());
  LSEENDInput input(metadata);
  const auto scale = input.state().encRetScale;
  const auto features = zeros(static_cast<std::size_t>(metadata.melFrames() * metadata.nMels));
  input.loadInputs(features, std::vector<float>{0, 1, 1, 1}, std::nullopt);
  const auto first = model.predict(input);
  ASSERT_EQ(first.size(), 6u);
  EXPECT_FLOAT_EQ(first[0], 0.01f);
  input.setWarmupFrames(0);
  const auto second = model.predict(input);
  ASSERT_EQ(second.size(), 8u);
  EXPECT_FLOAT_EQ(second[7], 0.02f);
  EXPECT_EQ(input.state().encRetScale, scale);
  EXPECT_EQ(scale->value(0), 2.0);
  EXPECT_EQ(input.state().decRetScale->value(0), 2.0);
}

class LSEENDModelLoadingTest : public corvane::testing::DownloadFixture {
 protected:
  // The counter model's two files, published at the AMI variant's 300 ms path.
  void publishCounterModel() {
    for (const char* file : {"coremldata.bin", "model.onnx"}) {
      std::ifstream in(fs::path(SAYL_LSEEND_TEST_MODELS) / "ls_eend_counter.mlmodelc" / file,
                       std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      hub_.addFile("CorvaneLabs/ls-eend-coreml", "main", std::string(kModelPath) + "/" + file,
                   bytes.str());
    }
  }
  static constexpr const char* kModelPath = "optimized/ami/300ms/ls_eend_ami_300ms.mlmodelc";
  fs::path modelFolder() const { return models() / "ls-eend" / "ami" / kModelPath; }
};

TEST_F(LSEENDModelLoadingTest, FetchesTheVariantsSubPathIntoItsFolderOnce) {
  publishCounterModel();
  using namespace ModelNames::LSEEND;
  const auto model = LSEENDModel::loadFromHuggingFace(Variant::ami, StepSize::step300ms, models(),
                                                      MLComputeUnits::cpuOnly);
  EXPECT_EQ(model->metadata(), smallLseendMetadata());
  EXPECT_TRUE(fs::exists(modelFolder() / "model.onnx"));
  EXPECT_FALSE(fs::exists(models() / "Corvane"));

  hub_.clearRequests();
  LSEENDModel::loadFromHuggingFace(Variant::ami, StepSize::step300ms, models(),
                                   MLComputeUnits::cpuOnly);
  EXPECT_TRUE(hub_.requests().empty());

  // An interrupted download left the description alone: the folder is fetched again.
  fs::remove(modelFolder() / "model.onnx");
  LSEENDModel::loadFromHuggingFace(Variant::ami, StepSize::step300ms, models(),
                                   MLComputeUnits::cpuOnly);
  EXPECT_TRUE(fs::exists(modelFolder() / "model.onnx"));
}

TEST_F(LSEENDModelLoadingTest, AModelTheHubDoesNotHaveFailsToLoad) {
  using namespace ModelNames::LSEEND;
  EXPECT_ANY_THROW(LSEENDModel::loadFromHuggingFace(Variant::dihard3, StepSize::step100ms, models(),
                                                    MLComputeUnits::cpuOnly));
  EXPECT_FALSE(fs::exists(models() / "ls-eend" / "dih3" / "optimized" / "dih3" / "100ms"));
}

TEST_F(LSEENDModelLoadingTest, AStoppedLoadIsCancelled) {
  publishCounterModel();
  std::stop_source stop;
  stop.request_stop();
  using namespace ModelNames::LSEEND;
  EXPECT_THROW(LSEENDModel::loadFromHuggingFace(Variant::ami, StepSize::step300ms, models(),
                                                MLComputeUnits::cpuOnly, {}, stop.get_token()),
               platform::CancellationError);
}

}  // namespace
}  // namespace corvane::lseend_model_test
