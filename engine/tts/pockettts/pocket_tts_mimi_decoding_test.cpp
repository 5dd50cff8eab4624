#include "engine/tts/pockettts/pocket_tts_mimi_decoding.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/testing/pocket_tts_scripted_models.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::PocketTtsSynthesizer {
namespace pocket_tts_mimi_decoding_test {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

void writeFloats(const std::filesystem::path& path, const std::vector<float>& values,
                 std::size_t extraBytes = 0) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(values.data()),
             static_cast<std::streamsize>(values.size() * sizeof(float) - extraBytes));
}

TEST(MimiInitialStateTest, FilesOfTheRightSizeAreRead) {
  platform::testing::TemporaryFolder folder;
  const auto states = folder.path() / "constants_bin" / "mimi_init_state";
  writeFloats(states / "conv0_prev.bin", {1, 2, 3, 4});
  const auto state = loadMimiInitialState(
      folder.path(), {{"conv0_prev", {1, 4}}, {"attn0_cache", {2, 3}}, {"empty", {1, 0}}});
  ASSERT_EQ(state.tensors.size(), 3U);
  EXPECT_EQ(state.tensors.at("conv0_prev")->value(3), 4);
  EXPECT_EQ(state.tensors.at("attn0_cache")->value(5), 0);  // no file: zeros
  EXPECT_EQ(state.tensors.at("empty")->count(), 0);
  EXPECT_TRUE(loadMimiInitialState(folder.path(), {}).tensors.empty());
}

TEST(MimiInitialStateTest, WrongSizedFileIsADamagedPack) {
  platform::testing::TemporaryFolder folder;
  writeFloats(folder.path() / "constants_bin" / "mimi_init_state" / "conv0_prev.bin", {1, 2, 3, 4},
              1);
  try {
    loadMimiInitialState(folder.path(), {{"conv0_prev", {1, 4}}});
    FAIL() << "no error";
  } catch (const PocketTTSError& error) {
    EXPECT_EQ(error.kind(), PocketTTSErrorKind::corruptedModel);
    EXPECT_NE(std::string(error.what()).find("conv0_prev.bin"), std::string::npos);
  }
}

TEST(MimiDecodeTest, StateCarriesFromFrameToFrame) {
  testing::PocketTtsScriptedModels scripted;
  const auto keys = scripted.mimiKeys();
  MimiState state{
      {{"conv0_prev", MLMultiArray::create({1, 4}, MLMultiArrayDataType::float32, 10)}}};
  std::vector<float> latent(32, 0.5F);
  const auto model = scripted.mimiDecoder();
  const auto first = decodeMimiFrame(latent, state, *model, keys.audioOutput, keys.stateMapping);
  ASSERT_EQ(first.size(), 1920U);
  EXPECT_EQ(first[1919], 10.5F);
  const auto second = decodeMimiFrame(latent, state, *model, keys.audioOutput, keys.stateMapping);
  EXPECT_EQ(second[0], 11.5F);

  MimiState missing;
  try {
    decodeMimiFrame(latent, missing, *model, keys.audioOutput, keys.stateMapping);
    FAIL() << "no error";
  } catch (const PocketTTSError& error) {
    EXPECT_STREQ(error.what(), "Processing failed: Mimi state missing tensor 'conv0_prev'");
  }
  EXPECT_THROW(
      decodeMimiFrame(std::vector<float>(31), state, *model, keys.audioOutput, keys.stateMapping),
      PocketTTSError);
  EXPECT_THROW(decodeMimiFrame(latent, state, *model, "speech", keys.stateMapping), PocketTTSError);
  EXPECT_THROW(decodeMimiFrame(latent, state, *model, keys.audioOutput, {{"conv0_prev", "nope"}}),
               PocketTTSError);
}

TEST(MimiDecodeTest, FloatValuesConvertHalfPrecisionAndRefuseShortArrays) {
  const auto half = MLMultiArray::create({1, 1, 1920}, MLMultiArrayDataType::float16, -0.5);
  EXPECT_EQ(floatValues(*half, 1920)[1919], -0.5F);
  EXPECT_TRUE(floatValues(*half, 0).empty());
  const auto shortAudio = MLMultiArray::create({1, 1, 1000}, MLMultiArrayDataType::float32);
  EXPECT_THROW(floatValues(*shortAudio, 1920), PocketTTSError);
}

}  // namespace pocket_tts_mimi_decoding_test
}  // namespace corvane::PocketTtsSynthesizer
