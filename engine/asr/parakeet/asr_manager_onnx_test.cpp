#include <gtest/gtest.h>

#include <filesystem>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/parakeet/testing/parakeet_test_models.h"
#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

// The tiny model sets read what to decode from the audio the same way the scripted set does:
// token + 1 at the first sample of a frame, the duration bin next, then one minus the confidence.
class AsrManagerOnnxTest : public ::testing::TestWithParam<AsrModelVersion> {};

TEST_P(AsrManagerOnnxTest, TranscribesThroughOnnxRuntime) {
  const AsrModelVersion version = GetParam();
  const AsrModels models =
      AsrModels::loadDirect(testing::parakeetTestModelFolder(version), version);
  AsrManager manager(testing::applicationConfig(), models);
  TdtDecoderState state(decoderLayers(version));
  const ASRResult result =
      manager.transcribeSamples(testing::spokenTokens(16000, {20, 21, 22}, 0.75f), state);
  EXPECT_EQ(result.text, "w20 w21 w22");
  EXPECT_FLOAT_EQ(result.confidence, 0.75f);
  ASSERT_TRUE(result.tokenTimings.has_value());
  ASSERT_EQ(result.tokenTimings->size(), 3u);
  // Frames 1, 3, 5, each moved back one frame of emission delay.
  EXPECT_DOUBLE_EQ((*result.tokenTimings)[2].startTime, 4 * 0.08);
  EXPECT_EQ(state.lastToken, 22);
}

// The same set as compiled ML Programs, loaded the way the application loads a downloaded set
// (presence check, then model by model), gives the same tokens at the same times.
TEST_P(AsrManagerOnnxTest, AnMlProgramSetTranscribesAsTheOnnxSetDoes) {
  const AsrModelVersion version = GetParam();
  const platform::testing::TemporaryFolder folder;
  const std::filesystem::path programs = folder / folderName(repo(version));
  std::filesystem::copy(testing::parakeetProgramTestModelFolder(version), programs,
                        std::filesystem::copy_options::recursive);
  ASSERT_TRUE(AsrModels::modelsExist(programs, version, ParakeetEncoderPrecision::int8));

  const auto transcribe = [&](const AsrModels& models) {
    AsrManager manager(testing::applicationConfig(), models);
    TdtDecoderState state(decoderLayers(version));
    return manager.transcribeSamples(testing::spokenTokens(16000, {20, 21, 22}, 0.75f), state);
  };
  const ASRResult fromOnnx =
      transcribe(AsrModels::loadDirect(testing::parakeetTestModelFolder(version), version));
  const ASRResult fromProgram = transcribe(AsrModels::load(programs, std::nullopt, version));

  EXPECT_EQ(fromProgram.text, "w20 w21 w22");
  EXPECT_EQ(fromProgram.text, fromOnnx.text);
  EXPECT_FLOAT_EQ(fromProgram.confidence, fromOnnx.confidence);
  ASSERT_TRUE(fromProgram.tokenTimings && fromOnnx.tokenTimings);
  ASSERT_EQ(fromProgram.tokenTimings->size(), fromOnnx.tokenTimings->size());
  for (std::size_t i = 0; i < fromOnnx.tokenTimings->size(); ++i) {
    EXPECT_EQ((*fromProgram.tokenTimings)[i].tokenId, (*fromOnnx.tokenTimings)[i].tokenId);
    EXPECT_DOUBLE_EQ((*fromProgram.tokenTimings)[i].startTime,
                     (*fromOnnx.tokenTimings)[i].startTime);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, AsrManagerOnnxTest,
                         ::testing::Values(AsrModelVersion::v2, AsrModelVersion::v3,
                                           AsrModelVersion::tdtCtc110m),
                         [](const auto& info) { return std::string(caseName(info.param)); });

}  // namespace
}  // namespace corvane
