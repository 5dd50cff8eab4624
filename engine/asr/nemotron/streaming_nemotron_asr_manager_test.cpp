#include "engine/asr/nemotron/streaming_nemotron_asr_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/foundation/asr_error.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace streaming_nemotron_asr_manager_test {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr int blank = 4;
constexpr int chunkSamples = 8 * 160;
constexpr int framesPerChunk = 2;

// The token the joint picks at a stream frame after `lastToken`, or the blank.
using JointScript = std::function<int(int frame, int lastToken)>;

// A tiny model set computed in C++. The encoder's frame t of a chunk holds the stream frame in
// channel 0, counted from "cache_len", which the encoder raises by one per chunk: a cache that
// is dropped or advanced twice shows up as a wrong frame. The step models carry the last token
// in h[0].
class NemotronScriptedModels {
 public:
  NemotronScriptedModels(const std::filesystem::path& folder, JointScript script, bool fused)
      : script_(std::move(script)) {
    std::filesystem::create_directories(folder / "encoder");
    std::ofstream(folder / "tokenizer.json") << R"({"0": "▁a", "1": "▁b", "2": "c", "3": "▁d"})";
    std::ofstream(folder / "metadata.json") << R"({"chunk_mel_frames": 8, "chunk_ms": 80,
      "pre_encode_cache": 2, "total_mel_frames": 10, "vocab_size": 4, "blank_idx": 4,
      "encoder_dim": 2, "decoder_hidden": 3, "decoder_layers": 1,
      "cache_channel_shape": [1, 1, 1, 1], "cache_time_shape": [1, 1, 1, 1]})";
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    const std::vector<std::int64_t> state{1, 1, 3};

    MLModelDescription encoder;
    encoder.inputDescriptions = {multiArrayFeature("mel", {1, 128, 10}, f32),
                                 multiArrayFeature("mel_length", {1}, i32),
                                 multiArrayFeature("cache_channel", {1, 1, 1, 1}, f32),
                                 multiArrayFeature("cache_time", {1, 1, 1, 1}, f32),
                                 multiArrayFeature("cache_len", {1}, i32)};
    encoder.outputDescriptions = {multiArrayFeature("encoded", {1, 2, framesPerChunk}, f32),
                                  multiArrayFeature("cache_len_out", {1}, i32)};
    models_.push_back(std::make_unique<ScriptedModel>(
        folder / "encoder/encoder_int8.mlmodelc", encoder,
        [this](const MLFeatureProvider& in, MLState*) {
          if (encoderFailures_ > 0) {
            --encoderFailures_;
            throw std::runtime_error("scripted encoder failure");
          }
          const auto chunk = static_cast<int>(inputArray(in, "cache_len").value(0)) - 1;
          auto encoded =
              MLMultiArray::create({1, 2, framesPerChunk}, MLMultiArrayDataType::float32);
          for (int t = 0; t < framesPerChunk; ++t) {
            const std::int64_t at[] = {0, 0, t};
            encoded->setValue(at, chunk * framesPerChunk + t);
          }
          return ScriptedOutputs{
              {"encoded", encoded},
              {"cache_len_out", MLMultiArray::create({1}, MLMultiArrayDataType::int32, chunk + 2)}};
        }));

    const auto stepOutputs = [this](int frame, int lastToken, const MLMultiArray& h) {
      if (stepFailureAt_ == frame) {
        stepFailureAt_ = -1;
        throw std::runtime_error("scripted step failure");
      }
      const int token = script_(frame, lastToken);
      auto logits = MLMultiArray::create({1, 1, 1, blank + 1}, MLMultiArrayDataType::float32);
      logits->setValue(token, 1.0);
      auto hOut = platform::ml::testing::copyOfArray(h);
      hOut->setValue(0, token);
      return std::pair{logits, hOut};
    };
    if (fused) {
      MLModelDescription decoderJoint;
      decoderJoint.inputDescriptions = {
          multiArrayFeature("token", {1, 1}, i32), multiArrayFeature("token_length", {1}, i32),
          multiArrayFeature("h_in", state, f32), multiArrayFeature("c_in", state, f32),
          multiArrayFeature("encoder", {1, 2, 1}, f32)};
      decoderJoint.outputDescriptions = {multiArrayFeature("logits", {1, 1, 1, blank + 1}, f32),
                                         multiArrayFeature("h_out", state, f32),
                                         multiArrayFeature("c_out", state, f32)};
      models_.push_back(std::make_unique<ScriptedModel>(
          folder / "decoder_joint.mlmodelc", decoderJoint,
          [stepOutputs](const MLFeatureProvider& in, MLState*) {
            const int frame = static_cast<int>(std::lround(inputArray(in, "encoder").value(0)));
            const int token = static_cast<int>(inputArray(in, "token").value(0));
            auto [logits, h] = stepOutputs(frame, token, inputArray(in, "h_in"));
            return ScriptedOutputs{{"logits", logits},
                                   {"h_out", h},
                                   {"c_out", platform::ml::testing::copyOfArray(*h)}};
          }));
    }
    MLModelDescription decoder;
    decoder.inputDescriptions = {
        multiArrayFeature("token", {1, 1}, i32), multiArrayFeature("token_length", {1}, i32),
        multiArrayFeature("h_in", state, f32), multiArrayFeature("c_in", state, f32)};
    decoder.outputDescriptions = {multiArrayFeature("decoder_out", {1, 3, 1}, f32),
                                  multiArrayFeature("h_out", state, f32),
                                  multiArrayFeature("c_out", state, f32)};
    models_.push_back(std::make_unique<ScriptedModel>(
        folder / "decoder.mlmodelc", decoder, [](const MLFeatureProvider& in, MLState*) {
          const double token = inputArray(in, "token").value(0);
          auto out = MLMultiArray::create({1, 3, 1}, MLMultiArrayDataType::float32, token);
          return ScriptedOutputs{
              {"decoder_out", out},
              {"h_out", platform::ml::testing::copyOfArray(inputArray(in, "h_in"))},
              {"c_out", platform::ml::testing::copyOfArray(inputArray(in, "c_in"))}};
        }));
    MLModelDescription joint;
    joint.inputDescriptions = {multiArrayFeature("encoder", {1, 2, 1}, f32),
                               multiArrayFeature("decoder", {1, 3, 1}, f32)};
    joint.outputDescriptions = {multiArrayFeature("logits", {1, 1, 1, blank + 1}, f32)};
    models_.push_back(std::make_unique<ScriptedModel>(
        folder / "joint.mlmodelc", joint, [stepOutputs](const MLFeatureProvider& in, MLState*) {
          const int frame = static_cast<int>(std::lround(inputArray(in, "encoder").value(0)));
          const int token = static_cast<int>(std::lround(inputArray(in, "decoder").value(0)));
          return ScriptedOutputs{
              {"logits", stepOutputs(frame, token, inputArray(in, "decoder")).first}};
        }));
  }

  void failEncoderOnce() { encoderFailures_ = 1; }
  void failStepAt(int frame) { stepFailureAt_ = frame; }

 private:
  JointScript script_;
  int encoderFailures_ = 0;
  int stepFailureAt_ = -1;
  std::vector<std::unique_ptr<ScriptedModel>> models_;
};

// Token frame % 3 at every even frame, once.
int evenFrames(int frame, int lastToken) {
  const int token = frame % 3;
  return frame % 2 == 0 && lastToken != token ? token : blank;
}

std::vector<int> idsOf(const std::vector<TokenTiming>& timings) {
  std::vector<int> ids;
  for (const auto& timing : timings) ids.push_back(timing.tokenId);
  return ids;
}

// The tokens evenFrames gives over the first `frames` stream frames, with their start times.
std::vector<std::pair<int, double>> expectedTokens(int frames) {
  std::vector<std::pair<int, double>> tokens;
  int last = blank;
  for (int f = 0; f < frames; ++f) {
    const int token = evenFrames(f, last);
    if (token != blank) {
      tokens.emplace_back(token, f * 0.08);
      last = token;
    }
  }
  return tokens;
}

std::vector<std::pair<int, double>> tokensOf(const std::vector<TokenTiming>& timings) {
  std::vector<std::pair<int, double>> tokens;
  for (const auto& timing : timings) tokens.emplace_back(timing.tokenId, timing.startTime);
  return tokens;
}

std::vector<float> tone(int samples) {
  std::vector<float> signal(static_cast<std::size_t>(samples));
  for (int n = 0; n < samples; ++n)
    signal[static_cast<std::size_t>(n)] = 0.3f * std::sin(n * 0.05f);
  return signal;
}

struct Fixture {
  explicit Fixture(bool fused = true, JointScript script = evenFrames)
      : models(folder.path(), std::move(script), fused) {
    manager.loadModelsFromDirectory(folder.path());
  }
  platform::testing::TemporaryFolder folder;
  NemotronScriptedModels models;
  StreamingNemotronAsrManager manager;
};

TEST(StreamingNemotronAsrManager, TokensAndTimesFollowTheStreamForAnyBufferSizes) {
  std::mt19937 random(5);
  for (const bool fused : {true, false}) {
    SCOPED_TRACE(fused ? "fused step" : "decoder and joint");
    Fixture fixture(fused);
    const auto audio = tone(7 * chunkSamples);
    std::size_t at = 0;
    while (at < audio.size()) {
      const std::size_t size = std::min<std::size_t>(audio.size() - at, random() % 3000 + 1);
      fixture.manager.appendSamples(std::span<const float>(audio).subspan(at, size));
      fixture.manager.processBufferedAudio();
      at += size;
    }
    EXPECT_EQ(tokensOf(fixture.manager.tokenTimings()), expectedTokens(7 * framesPerChunk));
    EXPECT_EQ(fixture.manager.finish(), "ac b ac b a");
  }
}

TEST(StreamingNemotronAsrManager, FinishDecodesEveryBufferedChunkThenThePaddedRest) {
  Fixture fixture;
  fixture.manager.appendSamples(tone(2 * chunkSamples + chunkSamples / 2));
  const auto finished = fixture.manager.finishWithTimings();
  EXPECT_EQ(tokensOf(finished.tokenTimings), expectedTokens(3 * framesPerChunk));
  const auto again = fixture.manager.finishWithTimings();
  EXPECT_EQ(again.text, "");
  EXPECT_TRUE(again.tokenTimings.empty());
}

// A failed chunk keeps its samples for a retry, so it must leave no tokens, caches or decoder
// state behind: the retry then gives exactly the clean run.
TEST(StreamingNemotronAsrManager, AFailedChunkRetriedEqualsTheCleanRun) {
  struct Case {
    const char* name;
    std::function<void(NemotronScriptedModels&)> fail;
  };
  const Case cases[] = {
      {"encoder", [](NemotronScriptedModels& models) { models.failEncoderOnce(); }},
      {"step in the middle of a chunk",
       [](NemotronScriptedModels& models) { models.failStepAt(5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture;
    fixture.manager.appendSamples(tone(2 * chunkSamples));
    fixture.manager.processBufferedAudio();
    c.fail(fixture.models);
    fixture.manager.appendSamples(tone(2 * chunkSamples));
    EXPECT_ANY_THROW(fixture.manager.processBufferedAudio());
    fixture.manager.processBufferedAudio();
    EXPECT_EQ(tokensOf(fixture.manager.tokenTimings()), expectedTokens(4 * framesPerChunk));
  }
}

TEST(StreamingNemotronAsrManager, AFrameEmitsAtMostTenTokens) {
  Fixture fixture(true, [](int, int lastToken) { return lastToken == 1 ? 2 : 1; });
  fixture.manager.appendSamples(tone(chunkSamples));
  fixture.manager.processBufferedAudio();
  const auto timings = fixture.manager.tokenTimings();
  ASSERT_EQ(timings.size(), 20u);
  EXPECT_EQ(timings[9].startTime, 0.0);
  EXPECT_DOUBLE_EQ(timings[10].startTime, 0.08);
}

TEST(StreamingNemotronAsrManager, CallsBackWithTheWholeTextAfterChunksThatEmitted) {
  Fixture fixture;
  std::vector<std::string> partials;
  fixture.manager.setPartialTranscriptCallback(
      [&](const std::string& text) { partials.push_back(text); });
  fixture.manager.appendSamples(tone(3 * chunkSamples));
  fixture.manager.processBufferedAudio();
  // Every chunk here emits, and each call carries the text of the whole stream so far.
  EXPECT_EQ(partials, (std::vector<std::string>{"a", "ac", "ac b"}));
  fixture.manager.reset();
  EXPECT_EQ(fixture.manager.partialTranscript(), "");
  EXPECT_TRUE(fixture.manager.tokenTimings().empty());
}

TEST(StreamingNemotronAsrManager, RefusesWithoutModelsOrANeuralEngine) {
  StreamingNemotronAsrManager manager(std::nullopt, NemotronChunkSize::ms1120);
  EXPECT_EQ(manager.displayName(), "Nemotron 0.6B (2240ms)");
  manager.appendSamples(tone(chunkSamples));
  EXPECT_THROW(manager.processBufferedAudio(), ASRError);
  EXPECT_THROW(manager.finish(), ASRError);

  const platform::testing::TemporaryFolder folder;
  NemotronScriptedModels models(folder.path(), evenFrames, true);
  manager.setHasNeuralEngine(false);
  try {
    manager.loadModelsFromDirectory(folder.path());
    FAIL() << "loaded without a Neural Engine";
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRErrorKind::unsupportedPlatform);
  }
  manager.setHasNeuralEngine(true);
  manager.loadModelsFromDirectory(folder.path());
  EXPECT_EQ(manager.displayName(), "Nemotron 0.6B (80ms)");
}

// A geometry the recognizer cannot cut chunks or feed tokens with is refused at load, not met
// as a failure in the middle of a stream.
TEST(StreamingNemotronAsrManager, RefusesGeometriesItCannotRun) {
  const char* const cases[] = {
      R"({"pre_encode_cache": 9, "total_mel_frames": 4})",
      R"({"blank_idx": 5000000000})",
      R"({"chunk_mel_frames": 0})",
  };
  for (const char* metadata : cases) {
    SCOPED_TRACE(metadata);
    const platform::testing::TemporaryFolder folder;
    NemotronScriptedModels models(folder.path(), evenFrames, true);
    std::ofstream(folder / "metadata.json") << metadata;
    StreamingNemotronAsrManager manager;
    try {
      manager.loadModelsFromDirectory(folder.path());
      ADD_FAILURE() << "loaded";
    } catch (const ASRError& error) {
      EXPECT_EQ(error.kind(), ASRErrorKind::processingFailed);
    }
  }
}

// Without metadata.json the encoder's declared inputs give the chunk geometry.
TEST(StreamingNemotronAsrManager, TakesTheGeometryFromTheEncoderWithoutMetadata) {
  const platform::testing::TemporaryFolder folder;
  NemotronScriptedModels models(folder.path(), evenFrames, true);
  std::filesystem::remove(folder / "metadata.json");
  StreamingNemotronAsrManager manager;
  manager.loadModelsFromDirectory(folder.path());
  const NemotronStreamingConfig config = manager.config();
  EXPECT_EQ(config.totalMelFrames, 10);
  // Nine frames of left context, the default, leave one new frame per chunk.
  EXPECT_EQ(config.chunkMelFrames, 1);
  EXPECT_EQ(config.cacheChannelShape, (std::vector<std::int64_t>{1, 1, 1, 1}));
  EXPECT_EQ(manager.displayName(), "Nemotron 0.6B (10ms)");
}

}  // namespace streaming_nemotron_asr_manager_test
}  // namespace corvane
