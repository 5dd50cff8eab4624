#include "engine/asr/streaming/unified_models.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/asr/streaming/unified_config.h"
#include "engine/foundation/app_logger.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace unified_models_test {

using platform::ml::MLComputeUnits;

TEST(UnifiedModelsTest, OnlyAnInt8EncoderAskedForEveryUnitIsKeptOffTheGpu) {
  struct Case {
    MLComputeUnits requested;
    UnifiedEncoderPrecision precision;
    MLComputeUnits used;
  };
  const Case cases[] = {
      {MLComputeUnits::all, UnifiedEncoderPrecision::int8, MLComputeUnits::cpuAndNeuralEngine},
      {MLComputeUnits::cpuAndGPU, UnifiedEncoderPrecision::int8, MLComputeUnits::cpuAndGPU},
      {MLComputeUnits::all, UnifiedEncoderPrecision::fp16, MLComputeUnits::all},
      {MLComputeUnits::cpuOnly, UnifiedEncoderPrecision::int8, MLComputeUnits::cpuOnly},
  };
  for (const Case& c : cases) {
    platform::ml::MLModelConfiguration requested;
    requested.computeUnits = c.requested;
    EXPECT_EQ(unifiedEncoderConfiguration(requested, c.precision).computeUnits, c.used);
  }
  EXPECT_EQ(unifiedAuxiliaryModelConfiguration().computeUnits, MLComputeUnits::cpuOnly);
}

TEST(UnifiedModelsTest, AFailingInt8EncoderSaysHowToGetPastIt) {
  const platform::testing::TemporaryFolder folder;
  const AppLogger logger("UnifiedStreaming");
  for (const UnifiedEncoderPrecision precision :
       {UnifiedEncoderPrecision::int8, UnifiedEncoderPrecision::fp16}) {
    const platform::log::ScopedCaptureSink capture;
    EXPECT_ANY_THROW(loadUnifiedEncoder(folder / "missing.mlmodelc", {}, precision, logger));
    bool advised = false;
    for (const auto& record : capture.records()) {
      advised =
          advised || record.message.find("retry with encoderPrecision: .fp16") != std::string::npos;
    }
    EXPECT_EQ(advised, precision == UnifiedEncoderPrecision::int8);
  }
}

TEST(UnifiedModelsTest, ALiveFolderNeedsItsEncoderTheDecodersAndTheVocabulary) {
  UnifiedConfig config;
  EXPECT_EQ(unifiedStreamingRequiredFiles(config, UnifiedEncoderPrecision::int8),
            (std::set<std::string>{"parakeet_unified_encoder_streaming_70_7_7_int8.mlmodelc",
                                   "parakeet_unified_decoder.mlmodelc",
                                   "parakeet_unified_joint_decision_single_step.mlmodelc",
                                   "vocab.json"}));
  config.chunkFrames = 13;
  config.rightFrames = 13;
  EXPECT_TRUE(unifiedStreamingRequiredFiles(config, UnifiedEncoderPrecision::fp16)
                  .contains("parakeet_unified_encoder_streaming_70_13_13.mlmodelc"));
}

}  // namespace unified_models_test
}  // namespace corvane
