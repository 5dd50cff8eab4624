#include "engine/asr/offline/paraformer/paraformer_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/asr/offline/paraformer/testing/paraformer_test_models.h"
#include "engine/foundation/asr_error.h"
#include "engine/models/testing/test_files.h"
#include "platform/audio/wav_image.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace paraformer_manager_test {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// The tiny models read one frame per 960 samples; a frame's first sample is its CIF weight and a
// sample at 960 t + id votes for that id. Two frames of weight 0.5 make one token.
std::vector<float> paraformerSpeech(const std::vector<int>& ids) {
  std::vector<float> samples(ids.size() * 2 * 960 + 960, 0.0f);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    for (std::size_t frame = 2 * k; frame < 2 * k + 2; ++frame) {
      samples[frame * 960] = 0.5f;
      samples[frame * 960 + static_cast<std::size_t>(ids[k])] = 0.9f;
    }
  }
  return samples;
}

ParaformerModels tinyParaformer(ParaformerPrecision precision = ParaformerPrecision::fp16) {
  return ParaformerModels::load(testing::paraformerTestModelsFolder(), precision);
}

std::vector<std::string> segmentTexts(const std::vector<TimestampedSegment>& segments) {
  std::vector<std::string> texts;
  for (const auto& segment : segments) texts.push_back(segment.text);
  return texts;
}

TEST(ParaformerManagerTest, SpeechBecomesTheSameTextInBothPrecisions) {
  // Pieces: 3 "你", 4 "好", 5 "▁hello", 6 "▁wor@@", 7 "ld", 8 "▁", 9 "<unk>"; 0-2 control.
  struct Case {
    std::vector<int> ids;
    std::string text;
  };
  for (const auto precision : {ParaformerPrecision::fp16, ParaformerPrecision::int8}) {
    ParaformerManager manager(tinyParaformer(precision));
    for (const Case& c : {Case{{3, 4, 5}, "你好 hello"}, Case{{1, 3, 12, 2, 4}, "你好"},
                          Case{{6, 7}, "wor@@ld"}, Case{{}, ""}}) {
      EXPECT_EQ(manager.transcribeSamples(paraformerSpeech(c.ids)), c.text) << c.text;
    }
  }
}

TEST(ParaformerManagerTest, AWavFileBecomesText) {
  ParaformerManager manager(tinyParaformer());
  const platform::testing::TemporaryFolder folder;
  const auto wav = platform::audio::pcm16WavImage(paraformerSpeech({3, 4}), 16000, false);
  testing::writeFile(folder.path() / "speech.wav", std::string(wav.begin(), wav.end()));
  EXPECT_EQ(manager.transcribeFile(folder.path() / "speech.wav"), "你好");
  EXPECT_EQ(segmentTexts(manager.transcribeFileWithTimestamps(folder.path() / "speech.wav")),
            (std::vector<std::string>{"你", "好"}));
}

TEST(ParaformerManagerTest, SilenceFiresNoTokenAndGivesNoSegments) {
  ParaformerManager manager(tinyParaformer());
  const std::vector<float> silence(96000, 0.0f);
  EXPECT_EQ(manager.transcribeSamples(silence), "");
  EXPECT_TRUE(manager.transcribeSamplesWithTimestamps(silence).empty());
}

TEST(ParaformerManagerTest, TimedSegmentsMergeContinuedPiecesInOrder) {
  ParaformerManager manager(tinyParaformer());
  const auto segments = manager.transcribeSamplesWithTimestamps(paraformerSpeech({3, 6, 7, 4}));
  EXPECT_EQ(segmentTexts(segments), (std::vector<std::string>{"你", "world", "好"}));
  double previousEnd = 0.0;
  for (const auto& segment : segments) {
    EXPECT_GE(segment.startTime, previousEnd);
    EXPECT_GE(segment.endTime, segment.startTime);
    previousEnd = segment.endTime;
  }
}

TEST(ParaformerManagerTest, LongAudioKeepsFiveHundredTwelveFramesAndTheFirst128Tokens) {
  ParaformerManager manager(tinyParaformer());
  const platform::log::ScopedCaptureSink log;
  std::string expected;
  for (int i = 0; i < 128; ++i) expected += "你";
  EXPECT_EQ(manager.transcribeSamples(paraformerSpeech(std::vector<int>(150, 3))), expected);
  EXPECT_EQ(manager.transcribeSamples(paraformerSpeech(std::vector<int>(300, 3))), expected);
  bool warned = false;
  for (const auto& record : log.records()) {
    warned = warned || record.message == "audio too long (601 frames); truncating to 512";
  }
  EXPECT_TRUE(warned);
}

TEST(ParaformerManagerTest, LogitsAreReadByTheirDeclaredTypeAndShape) {
  ParaformerManager manager(tinyParaformer());
  const auto halves = MLMultiArray::create({1, 2, 8}, MLMultiArrayDataType::float16);
  halves->setValue(std::vector<std::int64_t>{0, 0, 3}, 2.0);
  halves->setValue(std::vector<std::int64_t>{0, 1, 5}, 1.5);
  EXPECT_EQ(manager.decodeText(*halves, 2), "你 hello");
  // An int8 array read as float16 would run past its end; other types are refused.
  for (const auto type : {MLMultiArrayDataType::int8, MLMultiArrayDataType::int32}) {
    const auto logits = MLMultiArray::create({1, 2, 8}, type);
    EXPECT_THROW(manager.decodeText(*logits, 2), ASRError);
  }
  EXPECT_THROW(manager.decodeText(*halves, 3), ASRError);
  const auto flat = MLMultiArray::create({2, 8}, MLMultiArrayDataType::float32);
  EXPECT_THROW(manager.decodeText(*flat, 1), ASRError);
}

TEST(ParaformerManagerTest, ControlIdsAloneGiveNoTimedSegments) {
  ParaformerManager manager(tinyParaformer());
  const auto logits = MLMultiArray::create({1, 3, 8}, MLMultiArrayDataType::float32);
  for (std::int64_t p = 0; p < 3; ++p) logits->setValue(std::vector<std::int64_t>{0, p, p}, 1.0);
  const std::vector<float> alphas(6, 0.5f);
  EXPECT_TRUE(manager.tokenTimestamps(*logits, 3, alphas, std::vector<float>(5760, 0.1f)).empty());
  logits->setValue(std::vector<std::int64_t>{0, 2, 4}, 2.0);
  EXPECT_EQ(
      segmentTexts(manager.tokenTimestamps(*logits, 3, alphas, std::vector<float>(5760, 0.1f))),
      std::vector<std::string>{"好"});
}

// A stand-in for one of the models whose output has the wrong width.
class ParaformerShapeTest : public ::testing::Test {
 protected:
  platform::testing::TemporaryFolder folder_;
};

TEST_F(ParaformerShapeTest, OutputsNarrowerThanTheModelsAreRefused) {
  using platform::ml::testing::multiArrayFeature;
  struct Case {
    const char* model;
    const char* output;
    std::vector<std::int64_t> shape;
  };
  for (const Case& c :
       {Case{"preprocessor", "features", {1, 4, 80}}, Case{"encoder", "enc_out", {1, 128, 256}}}) {
    platform::ml::MLModelDescription description;
    description.outputDescriptions.push_back(
        multiArrayFeature(c.output, c.shape, MLMultiArrayDataType::float32));
    const auto url = folder_.path() / (std::string(c.model) + ".mlmodelc");
    const platform::ml::testing::ScriptedModel scripted(url, description, [&c](const auto&, auto*) {
      return platform::ml::testing::ScriptedOutputs{
          {c.output, MLMultiArray::create(c.shape, MLMultiArrayDataType::float32)}};
    });
    ParaformerModels models = tinyParaformer();
    auto& replaced = std::string(c.model) == "encoder" ? models.encoder : models.preprocessor;
    replaced = platform::ml::MLModel::load(url, {});
    ParaformerManager manager(std::move(models));
    EXPECT_THROW(manager.transcribeSamples(paraformerSpeech({3, 4})), ASRError) << c.model;
  }
}

}  // namespace paraformer_manager_test
}  // namespace corvane
