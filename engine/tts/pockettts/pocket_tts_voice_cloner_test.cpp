#include "engine/tts/pockettts/pocket_tts_voice_cloner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/models/testing/hub_test_support.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/testing/pocket_tts_test_packs.h"
#include "platform/audio/wav_image.h"
#include "platform/files/read_file.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::pocket_tts_voice_cloner_test {
namespace {

namespace fs = std::filesystem;
namespace Cloner = PocketTtsVoiceCloner;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readBytes(const fs::path& file) {
  return platform::files::readWholeFile(file).value_or("<absent>");
}

template <typename Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no error>";
}

PocketTtsVoiceData promptOf(std::size_t values) {
  PocketTtsVoiceData voice;
  voice.audioPrompt.resize(values);
  for (std::size_t i = 0; i < values; ++i) voice.audioPrompt[i] = static_cast<float>(i % 97) / 8;
  voice.promptLength = static_cast<std::int64_t>(values / 1024);
  return voice;
}

std::shared_ptr<platform::ml::MLModel> sharedEncoder() {
  static const auto encoder = platform::ml::MLModel::load(
      testing::pocketTtsTestRepository(POCKET_TTS_TEST_PACKS) / "mimi_encoderv2.mlmodelc");
  return encoder;
}

class PocketTtsVoiceClonerTest : public ::testing::Test {
 protected:
  platform::testing::TemporaryFolder temp_;
  platform::log::ScopedCaptureSink sink_;
};

TEST_F(PocketTtsVoiceClonerTest, VoiceFilesHoldOneTo125WholeFrames) {
  struct Case {
    std::size_t bytes;
    std::string error;  // empty: loads
    std::int64_t frames;
  };
  const Case cases[] = {
      {4096 * 125, "", 125},
      {4097, "", 1},  // up to three trailing bytes are ignored
      {4096 * 126, "Processing failed: Voice file too large: 126 frames (max 125)", 0},
      {4100,
       "Processing failed: Invalid voice file size: 4100 bytes (not divisible by embedding dim "
       "1024)",
       0},
      {0,
       "Processing failed: Invalid voice file size: 0 bytes (not divisible by embedding dim 1024)",
       0},
  };
  const fs::path file = temp_.path() / "voice.bin";
  for (const auto& c : cases) {
    writeBytes(file, std::string(c.bytes, '\0'));
    if (c.error.empty()) {
      const auto voice = Cloner::loadVoice(file);
      EXPECT_EQ(voice.promptLength, c.frames) << c.bytes;
      EXPECT_EQ(voice.audioPrompt.size(), static_cast<std::size_t>(c.frames) * 1024) << c.bytes;
    } else {
      EXPECT_EQ(errorOf([&] { Cloner::loadVoice(file); }), c.error) << c.bytes;
    }
  }
  EXPECT_THROW(Cloner::loadVoice(temp_.path() / "absent.bin"), fs::filesystem_error);
}

TEST_F(PocketTtsVoiceClonerTest, ASavedVoiceLoadsBackUnchanged) {
  const fs::path file = temp_.path() / "cloned.bin";
  const auto voice = promptOf(3 * 1024);

  Cloner::saveVoice(voice, file);
  const auto loaded = Cloner::loadVoice(file);

  EXPECT_EQ(loaded.audioPrompt, voice.audioPrompt);
  EXPECT_EQ(loaded.promptLength, 3);
  EXPECT_FALSE(loaded.cacheSnapshot);
  EXPECT_EQ(fs::file_size(file), 3u * 4096u);
}

// A voice that loadVoice refuses is not saved, and the file already there stays whole.
TEST_F(PocketTtsVoiceClonerTest, RefusesToSaveVoicesThatCannotBeLoaded) {
  const fs::path file = temp_.path() / "kept.bin";
  Cloner::saveVoice(promptOf(1024), file);
  const std::string before = readBytes(file);
  struct Case {
    std::size_t values;
    std::string error;
  };
  const Case cases[] = {
      {0,
       "Processing failed: Invalid voice file size: 0 bytes (not divisible by embedding dim 1024)"},
      {1023,
       "Processing failed: Invalid voice file size: 4092 bytes (not divisible by embedding dim "
       "1024)"},
      {126 * 1024, "Processing failed: Voice file too large: 126 frames (max 125)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf([&] { Cloner::saveVoice(promptOf(c.values), file); }), c.error);
    EXPECT_EQ(readBytes(file), before);
  }
}

TEST_F(PocketTtsVoiceClonerTest, ReferenceLengthsDecideFramesAndErrors) {
  const auto encoder = sharedEncoder();
  EXPECT_EQ(
      errorOf([&] { Cloner::cloneVoice(std::vector<float>(23999, 0.1F), *encoder, std::nullopt); }),
      "Processing failed: Audio too short for voice cloning: 1.0s (minimum 1.0s required)");
  EXPECT_EQ(
      Cloner::cloneVoice(std::vector<float>(24000, 0.1F), *encoder, std::nullopt).promptLength, 13);

  const auto long_ =
      Cloner::cloneVoice(std::vector<float>(12 * 24000, 0.1F), *encoder, std::nullopt);
  EXPECT_EQ(long_.promptLength, 125);
  EXPECT_EQ(long_.audioPrompt.size(), 125u * 1024u);
  const auto lines = testing::messagesOf(sink_, "PocketTtsVoiceCloner");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Encoding 240000 samples (12.0s) padded/truncated to 240000"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Encoded 125 frames, using 125"), lines.end());
}

TEST_F(PocketTtsVoiceClonerTest, ClonesFromAnAudioFile) {
  const fs::path wav = temp_.path() / "reference.wav";
  const auto bytes = platform::audio::pcm16WavImage(std::vector<float>(36000, 0.25F), 24000, false);
  writeBytes(wav, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(Cloner::cloneVoice(wav, *sharedEncoder(), std::nullopt).promptLength, 19);

  const fs::path text = temp_.path() / "notes.wav";
  writeBytes(text, "not audio at all");
  EXPECT_TRUE(errorOf([&] {
                Cloner::cloneVoice(text, *sharedEncoder(), std::nullopt);
              }).starts_with("Processing failed: Failed to load audio file: "));
}

TEST_F(PocketTtsVoiceClonerTest, ReadsEncoderRowsByElementTypeAndStrides) {
  // [1, 3, 2] with rows padded to 4 elements: float32 and float16 alike.
  const std::vector<float> expected{1, 2, 3, 4, 5, 6};
  std::vector<float> padded{1, 2, -1, -1, 3, 4, -1, -1, 5, 6, -1, -1};
  const auto floats =
      MLMultiArray::create(padded.data(), {1, 3, 2}, MLMultiArrayDataType::float32, {12, 4, 1}, {});
  EXPECT_EQ(Cloner::conditioningRows(*floats, 3, 2), expected);

  std::vector<std::uint16_t> halves;
  for (const float value : padded) halves.push_back(platform::ml::floatToFloat16Bits(value));
  const auto half =
      MLMultiArray::create(halves.data(), {1, 3, 2}, MLMultiArrayDataType::float16, {12, 4, 1}, {});
  EXPECT_EQ(Cloner::conditioningRows(*half, 3, 2), expected);
  EXPECT_EQ(Cloner::conditioningRows(*half, 2, 2), (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(PocketTtsVoiceClonerTest, ProjectionRefusesSizesItCannotMultiply) {
  const PocketTtsVoiceCloner::SpeakerProjection good{std::vector<float>(32768, 0.01F),
                                                     std::vector<float>(32768, 0.02F)};
  const auto projected = Cloner::project(std::vector<float>(2048, 1.0F), 2, good);
  ASSERT_EQ(projected.size(), 2048u);
  EXPECT_NEAR(projected[0], 1024 * 0.01 * 32 * 0.02, 1e-3);

  const PocketTtsVoiceCloner::SpeakerProjection shortMatrix{std::vector<float>(32767, 0.01F),
                                                            good.targetProj};
  for (const auto& [values, projection] :
       {std::pair{std::size_t{2047}, good}, std::pair{std::size_t{2048}, shortMatrix}}) {
    EXPECT_TRUE(errorOf([&] {
                  Cloner::project(std::vector<float>(values, 1.0F), 2, projection);
                }).starts_with("Processing failed: Speaker projection needs 2 rows"));
  }
}

}  // namespace
}  // namespace corvane::pocket_tts_voice_cloner_test
