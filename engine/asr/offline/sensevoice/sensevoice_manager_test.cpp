#include "engine/asr/offline/sensevoice/sensevoice_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/asr/offline/sensevoice/testing/sensevoice_test_models.h"
#include "engine/foundation/asr_error.h"
#include "engine/models/testing/test_files.h"
#include "platform/audio/wav_image.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace sensevoice_manager_test {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// The tiny encoder reads one frame per 960 samples; a sample at 960 t + id makes id the token of
// frame t, and 0 (a silent frame) is the blank. Its four tag frames come first.
std::vector<float> senseVoiceFrames(const std::vector<int>& ids) {
  std::vector<float> samples(ids.size() * 960, 0.0f);
  for (std::size_t t = 0; t < ids.size(); ++t) {
    if (ids[t] > 0) samples[t * 960 + static_cast<std::size_t>(ids[t])] = 0.9f;
  }
  return samples;
}

SenseVoiceManager tinySenseVoice(SenseVoiceEncoderPrecision precision, std::int32_t language = 0,
                                 std::int32_t textNorm = 15) {
  return SenseVoiceManager(SenseVoiceModels::load(testing::senseVoiceTestModelsFolder(), precision),
                           language, textNorm);
}

TEST(SenseVoiceManagerTest, TextLanguageAndTagsInEveryPrecision) {
  // Pieces: 7 "▁hello", 8 "▁world", 9 "你", 10 "好", 11 "<|HAPPY|>"; 0 is the blank.
  for (const auto precision : {SenseVoiceEncoderPrecision::fp16, SenseVoiceEncoderPrecision::int8,
                               SenseVoiceEncoderPrecision::fp32}) {
    SenseVoiceManager manager = tinySenseVoice(precision);
    EXPECT_EQ(
        manager.transcribeDetailed(senseVoiceFrames({7, 7, 0, 8, 0})),
        (SenseVoiceTranscription{"hello world", "zh", {"zh", "NEUTRAL", "Speech", "withitn"}}));
  }
  SenseVoiceManager english = tinySenseVoice(SenseVoiceEncoderPrecision::fp16, 1, 14);
  EXPECT_EQ(
      english.transcribeDetailed(senseVoiceFrames({9, 0, 9, 9, 10, 11})),
      (SenseVoiceTranscription{"你你好", "en", {"en", "NEUTRAL", "Speech", "woitn", "HAPPY"}}));
  EXPECT_EQ(english.transcribeSamples(std::vector<float>(9600, 0.0f)), "");
}

TEST(SenseVoiceManagerTest, AWavFileBecomesText) {
  SenseVoiceManager manager = tinySenseVoice(SenseVoiceEncoderPrecision::fp16);
  const platform::testing::TemporaryFolder folder;
  const auto wav = platform::audio::pcm16WavImage(senseVoiceFrames({7, 0, 8, 0}), 16000, false);
  testing::writeFile(folder.path() / "speech.wav", std::string(wav.begin(), wav.end()));
  EXPECT_EQ(manager.transcribeFile(folder.path() / "speech.wav"), "hello world");
}

TEST(SenseVoiceManagerTest, CtcCollapseAndTheValidFrames) {
  SenseVoiceManager manager = tinySenseVoice(SenseVoiceEncoderPrecision::fp16);
  const auto logits = MLMultiArray::create({1, 7, 16}, MLMultiArrayDataType::float32);
  const int ids[] = {9, 9, 0, 9, 10, 10, 0};
  for (std::int64_t t = 0; t < 7; ++t)
    logits->setValue(std::vector<std::int64_t>{0, t, ids[t]}, 1.0);
  struct Case {
    int valid;
    std::string text;
  };
  for (const Case& c : {Case{7, "你你好"}, Case{100, "你你好"}, Case{3, "你"}, Case{0, ""}}) {
    EXPECT_EQ(manager.decodeCtc(*logits, c.valid), c.text) << c.valid;
  }
}

TEST(SenseVoiceManagerTest, TagsAreSplitOffAndTheLanguagePickedAmongThem) {
  struct Case {
    const char* decoded;
    SenseVoiceTranscription split;
  };
  const Case cases[] = {
      {"<|HAPPY|><|ja|><|Speech|><|woitn|> konnichiwa ",
       {"konnichiwa", "ja", {"HAPPY", "ja", "Speech", "woitn"}}},
      {"<|HAPPY|><|Laughter|>ha", {"ha", "HAPPY", {"HAPPY", "Laughter"}}},
      {"\tplain words\t", {"plain words", std::nullopt, {}}},
      {"<|en|><|NEUTRAL|>", {"", "en", {"en", "NEUTRAL"}}},
      {"a <|b|c|> d", {"a <|b|c|> d", std::nullopt, {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SenseVoiceManager::splitTags(c.decoded), c.split) << c.decoded;
  }
}

TEST(SenseVoiceManagerTest, LongInputIsCutTo1800FramesWithOneWarning) {
  SenseVoiceManager manager = tinySenseVoice(SenseVoiceEncoderPrecision::fp16);
  const platform::log::ScopedCaptureSink log;
  std::vector<int> frames(2000, 0);
  frames[10] = 7;
  frames[1900] = 8;  // past the cut
  EXPECT_EQ(manager.transcribeSamples(senseVoiceFrames(frames)), "hello");
  int warnings = 0;
  for (const auto& record : log.records()) {
    warnings +=
        record.message == "Audio exceeds max length; truncating 2000 \xE2\x86\x92 1800 frames";
  }
  EXPECT_EQ(warnings, 1);
}

TEST(SenseVoiceManagerTest, FeaturesAndLogitsOfAnotherShapeOrTypeAreRefused) {
  SenseVoiceManager manager = tinySenseVoice(SenseVoiceEncoderPrecision::fp16);
  const auto narrow = MLMultiArray::create({1, 10, 80}, MLMultiArrayDataType::float32);
  EXPECT_THROW(manager.encode(*narrow), ASRError);
  for (const auto type :
       {MLMultiArrayDataType::int8, MLMultiArrayDataType::int32, MLMultiArrayDataType::float64}) {
    const auto logits = MLMultiArray::create({1, 4, 16}, type);
    EXPECT_THROW(manager.decodeCtc(*logits, 4), ASRError);
  }
  const auto flat = MLMultiArray::create({4, 16}, MLMultiArrayDataType::float32);
  EXPECT_THROW(manager.decodeCtc(*flat, 4), ASRError);
}

}  // namespace sensevoice_manager_test
}  // namespace corvane
