#include "engine/asr/offline/sensevoice/sensevoice_models.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/asr/offline/sensevoice/testing/sensevoice_test_models.h"
#include "engine/asr/offline/testing/offline_download_fixture.h"
#include "engine/foundation/asr_error.h"
#include "engine/models/download_error.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace sensevoice_models_test {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

TEST(SenseVoiceConfigTest, BucketsAndPrecisions) {
  struct Case {
    int frames;
    int bucket;
  };
  for (const Case c : {Case{-4, 128}, Case{1, 128}, Case{128, 128}, Case{129, 256},
                       Case{1024, 1024}, Case{1025, 1800}, Case{5000, 1800}}) {
    EXPECT_EQ(SenseVoiceConfig::bucket(c.frames), c.bucket) << c.frames;
  }
  EXPECT_EQ(senseVoiceEncoderPrecisionFromRawValue("fp32"), SenseVoiceEncoderPrecision::fp32);
  EXPECT_EQ(senseVoiceEncoderPrecisionFromRawValue("FP16"), std::nullopt);
}

TEST(SenseVoiceModelsTest, EachPrecisionLoadsItsEncoderWithItsComputeUnits) {
  const platform::log::ScopedCaptureSink log;
  struct Case {
    SenseVoiceEncoderPrecision precision;
    MLComputeUnits units;
  };
  for (const Case c : {Case{SenseVoiceEncoderPrecision::fp16, MLComputeUnits::cpuAndNeuralEngine},
                       Case{SenseVoiceEncoderPrecision::int8, MLComputeUnits::cpuAndNeuralEngine},
                       Case{SenseVoiceEncoderPrecision::fp32, MLComputeUnits::all}}) {
    const SenseVoiceModels models =
        SenseVoiceModels::load(testing::senseVoiceTestModelsFolder(), c.precision);
    EXPECT_EQ(models.preprocessor->configuration().computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_EQ(models.encoder->configuration().computeUnits, c.units);
    EXPECT_EQ(models.vocabulary.size(), 12u);
  }
  bool logged = false;
  for (const auto& record : log.records()) {
    logged = logged || record.message == "Loaded SenseVoice (encoder: fp32, vocab: 12)";
  }
  EXPECT_TRUE(logged);
  // The int8 encoder is a package there: it loads, yet the folder is not complete for int8.
  EXPECT_TRUE(SenseVoiceModels::modelsExist(testing::senseVoiceTestModelsFolder(),
                                            SenseVoiceEncoderPrecision::fp16));
  EXPECT_FALSE(SenseVoiceModels::modelsExist(testing::senseVoiceTestModelsFolder(),
                                             SenseVoiceEncoderPrecision::int8));
}

TEST(SenseVoiceModelsTest, AMissingEncoderIsNamed) {
  const platform::testing::TemporaryFolder folder;
  fs::copy(testing::senseVoiceTestModelsFolder(), folder.path(), fs::copy_options::recursive);
  fs::remove_all(folder.path() / "SenseVoiceSmall_int8.mlpackage");
  try {
    SenseVoiceModels::load(folder.path(), SenseVoiceEncoderPrecision::int8);
    ADD_FAILURE() << "loaded without an encoder";
  } catch (const ASRError& error) {
    EXPECT_EQ(std::string(error.what()),
              "ASR processing failed: SenseVoice model not found: SenseVoiceSmall_int8");
  }
}

class SenseVoiceDownloadTest : public testing::OfflineDownloadFixture {};

TEST_F(SenseVoiceDownloadTest, FetchesThePrecisionsFilesAndLoadsThem) {
  constexpr const char* repo = "CorvaneLabs/sensevoice-small-coreml";
  const fs::path tiny = testing::senseVoiceTestModelsFolder();
  publishFolder(repo, tiny / "SenseVoicePreprocessor.mlmodelc");
  publishFolder(repo, tiny / "SenseVoiceSmall_fp32.mlmodelc");
  hub_.addFile(repo, "main", "vocab.json", testing::readFile(tiny / "vocab.json"));
  const fs::path folder = modelsFolder() / "sensevoice-small";

  EXPECT_EQ(SenseVoiceModels::download(SenseVoiceEncoderPrecision::fp32), folder);
  EXPECT_TRUE(SenseVoiceModels::modelsExist(folder, SenseVoiceEncoderPrecision::fp32));
  EXPECT_TRUE(logged("Successfully downloaded SenseVoice models"));
  const std::size_t fetched = fileRequests();
  const SenseVoiceModels models =
      SenseVoiceModels::downloadAndLoad(SenseVoiceEncoderPrecision::fp32);
  EXPECT_EQ(fileRequests(), fetched);
  EXPECT_EQ(models.vocabulary.at(9), "你");
  EXPECT_THROW(SenseVoiceModels::download(SenseVoiceEncoderPrecision::int8), DownloadError);
}

}  // namespace sensevoice_models_test
}  // namespace corvane
