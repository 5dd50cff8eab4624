#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/asr/nemotron/streaming_nemotron_multilingual_asr_manager.h"
#include "engine/asr/nemotron/testing/multilingual_test_models.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/asr/vocabulary/testing/debug_lines.h"
#include "engine/foundation/asr_error.h"
#include "engine/models/testing/test_files.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/compiled_model_files.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/scoped_tmpdir.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace streaming_nemotron_multilingual_onnx_test {

namespace fs = std::filesystem;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModel;
using platform::ml::MLState;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

// The tiny sets of tools/engine/nemotron: after a fresh stream the prompt's language tag, then at
// every tone onset the pair w<a> w<a+1>, a = 1 + 2 (stream frame mod 50). A chunk is 5120
// samples, four encoder frames.
constexpr int chunkSamples = 5120;

fs::path modelFolder(const char* name) { return testing::multilingualTestModelFolder(name); }

// 1 kHz bursts at the given (start, length) seconds in `seconds` of silence.
std::vector<float> toneBursts(const std::vector<std::pair<double, double>>& bursts,
                              double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 16000), 0.0f);
  for (const auto& [start, length] : bursts) {
    const auto first = static_cast<std::size_t>(start * 16000);
    const auto count = static_cast<std::size_t>(length * 16000);
    for (std::size_t i = first; i < first + count && i < samples.size(); ++i) {
      samples[i] =
          0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 16000));
    }
  }
  return samples;
}

const std::vector<std::pair<double, double>> threeBursts{{0.3, 0.25}, {1.0, 0.3}, {1.9, 0.2}};

struct Decoded {
  std::string text;
  std::vector<double> starts;
  std::optional<std::string> language;

  bool operator==(const Decoded&) const = default;
};

Decoded decodeInPieces(StreamingNemotronMultilingualAsrManager& manager,
                       const std::vector<float>& samples, const std::vector<std::size_t>& pieces) {
  std::size_t at = 0;
  for (const std::size_t piece : pieces) {
    const std::size_t count = std::min(piece, samples.size() - at);
    manager.processSamples(std::span<const float>(samples).subspan(at, count));
    at += count;
  }
  manager.processSamples(std::span<const float>(samples).subspan(at));
  auto [text, timings] = manager.finish();
  Decoded decoded{text, {}, manager.detectedLanguage()};
  for (const TokenTiming& timing : timings) decoded.starts.push_back(timing.startTime);
  return decoded;
}

Decoded decodeWhole(const SharedNemotronMultilingualModels& models,
                    const std::vector<float>& samples) {
  StreamingNemotronMultilingualAsrManager manager;
  manager.loadSharedModels(models);
  return decodeInPieces(manager, samples, {});
}

const SharedNemotronMultilingualModels& fullSet() {
  static const SharedNemotronMultilingualModels models =
      StreamingNemotronMultilingualAsrManager::load(modelFolder("full"));
  return models;
}

TEST(StreamingNemotronMultilingualOnnxTest, EachBurstGivesOnePairAtItsOnset) {
  const Decoded decoded = decodeWhole(fullSet(), toneBursts(threeBursts, 2.5));
  ASSERT_EQ(decoded.starts.size(), 6u) << decoded.text;
  EXPECT_EQ(decoded.language, "en");
  for (std::size_t burst = 0; burst < threeBursts.size(); ++burst) {
    // A pair shares its onset frame, which the analysis window may reach one frame early.
    EXPECT_EQ(decoded.starts[2 * burst], decoded.starts[2 * burst + 1]);
    EXPECT_NEAR(decoded.starts[2 * burst], threeBursts[burst].first, 0.081) << burst;
  }
}

// Every step path, speculation and the float16 projection decode the same tokens.
TEST(StreamingNemotronMultilingualOnnxTest, EveryRouteGivesTheSameTokens) {
  const std::vector<float> samples = toneBursts(threeBursts, 2.5);
  const Decoded reference = decodeWhole(fullSet(), samples);
  struct Route {
    const char* name;
    const char* folder;
    std::function<void(SharedNemotronMultilingualModels&)> keep;
  };
  const auto only = [](std::function<void(SharedNemotronMultilingualModels&)> strip) {
    return strip;
  };
  const std::vector<Route> routes{
      {"speculative", "full", only([](auto&) {})},
      {"speculative, float16 projection", "half", only([](auto&) {})},
      {"B3+B1", "full", only([](auto& m) { m.jointNoEncProjBatched.reset(); })},
      {"B3+B1, float16 projection", "half", only([](auto& m) { m.jointNoEncProjBatched.reset(); })},
      {"B2", "full", only([](auto& m) {
         m.jointNoEncProjBatched.reset();
         m.decoderJointNoEncProj.reset();
       })},
      {"B1", "full", only([](auto& m) {
         m.jointNoEncProjBatched.reset();
         m.decoderJointNoEncProj.reset();
         m.decoderJointArgmax.reset();
       })},
      {"bare", "full", only([](auto& m) {
         m.jointNoEncProjBatched.reset();
         m.decoderJointNoEncProj.reset();
         m.decoderJointArgmax.reset();
         m.decoderJoint.reset();
       })},
      {"speculative, draining on B2", "full", only([](auto& m) {
         m.decoderJointNoEncProj.reset();
         m.decoderJoint.reset();
       })},
      {"speculative, draining bare", "full", only([](auto& m) {
         m.decoderJointNoEncProj.reset();
         m.decoderJoint.reset();
         m.decoderJointArgmax.reset();
       })},
      {"stateful encoder", "stateful", only([](auto&) {})},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    SharedNemotronMultilingualModels models =
        StreamingNemotronMultilingualAsrManager::load(modelFolder(route.folder));
    route.keep(models);
    EXPECT_EQ(decodeWhole(models, samples), reference);
  }
}

TEST(StreamingNemotronMultilingualOnnxTest, AnyBufferSizesGiveTheTokensOfOneBuffer) {
  const std::vector<float> samples = toneBursts(threeBursts, 2.5);
  const Decoded reference = decodeWhole(fullSet(), samples);
  std::mt19937 random(7);
  for (int run = 0; run < 4; ++run) {
    std::vector<std::size_t> pieces;
    for (std::size_t total = 0; total < samples.size();) {
      pieces.push_back(std::uniform_int_distribution<std::size_t>(1, 3 * chunkSamples)(random));
      total += pieces.back();
    }
    StreamingNemotronMultilingualAsrManager manager;
    manager.loadSharedModels(fullSet());
    EXPECT_EQ(decodeInPieces(manager, samples, pieces), reference) << run;
  }
}

TEST(StreamingNemotronMultilingualOnnxTest, SpeculationSkipsSilenceInWindows) {
  StreamingNemotronMultilingualAsrManager manager;
  manager.loadSharedModels(fullSet());
  // Two chunks of silence, K = 2: the tag at frame 0 is the only hit, then windows [1, 2], [3],
  // [0, 1] and [2, 3] are blank.
  manager.processSamples(std::vector<float>(2 * chunkSamples, 0.0f));
  const SpeculationCounts counts = manager.speculationCounts();
  EXPECT_EQ(counts.windowsTotal, counts.windowsAllBlank + counts.windowsHitNonBlank);
  EXPECT_EQ(counts.windowsHitNonBlank, 1);
  EXPECT_EQ(counts.windowsTotal, 5);
}

TEST(StreamingNemotronMultilingualOnnxTest, TheFlushDecodesEveryBufferedChunkThenThePaddedRest) {
  const std::vector<float> samples = toneBursts(threeBursts, 2.5);
  const Decoded reference = decodeWhole(fullSet(), samples);
  StreamingNemotronMultilingualAsrManager manager;
  manager.loadSharedModels(fullSet());
  manager.appendSamples(samples);
  auto [text, timings] = manager.finish();
  EXPECT_EQ(text, reference.text);
  EXPECT_EQ(manager.processedChunks(),
            (static_cast<std::int64_t>(samples.size()) + chunkSamples - 1) / chunkSamples);
}

TEST(StreamingNemotronMultilingualOnnxTest, ThePromptPicksTheLanguageTagAndTheForcedPrefixSeedsIt) {
  const std::vector<float> samples = toneBursts(threeBursts, 2.5);
  StreamingNemotronMultilingualAsrManager manager;
  manager.loadSharedModels(fullSet());
  manager.setLanguage("de");
  EXPECT_EQ(manager.promptId(), 3);
  manager.reset();
  EXPECT_EQ(decodeInPieces(manager, samples, {}).language, "de");

  StreamingNemotronMultilingualAsrManager forced;
  forced.loadSharedModels(fullSet());
  forced.setUseForcedPrefix(true);
  forced.setLanguage("de-CH");
  EXPECT_EQ(forced.detectedLanguage(), std::nullopt);  // no "<de-CH>" tag: not seeded
  forced.setLanguage("de");
  EXPECT_EQ(forced.detectedLanguage(), "de");
  const Decoded seeded = decodeInPieces(forced, samples, {});
  EXPECT_EQ(seeded.text, decodeWhole(fullSet(), samples).text);
  EXPECT_EQ(std::get<0>(forced.lastFinishStats()), 6);  // no tag decoded after the seed
}

TEST(StreamingNemotronMultilingualOnnxTest, TheVoiceGateSkipsQuietChunksAfterTheHangover) {
  StreamingNemotronMultilingualAsrManager manager;
  manager.loadSharedModels(fullSet());
  manager.setVoiceGate({0.01f, 2});
  const std::vector<float> samples = toneBursts({{0.1, 0.2}, {2.2, 0.2}}, 2.56);
  const Decoded gated = decodeInPieces(manager, samples, {});
  // Chunks 0 to 2 are loud, then one quiet chunk is decoded and the rest skipped until the second
  // burst; skipped chunks still advance the time line.
  EXPECT_GT(manager.vadSkipCount(), 0);
  ASSERT_EQ(gated.starts.size(), 4u) << gated.text;
  EXPECT_NEAR(gated.starts[2], 2.2, 0.081);
}

// Wraps a real model so a prediction can be made to fail on cue.
class FailingModel {
 public:
  FailingModel(const fs::path& url, std::shared_ptr<const MLModel> real)
      : real_(std::move(real)),
        scripted_(url, real_->modelDescription(),
                  [this](const MLFeatureProvider& input, MLState* state) {
                    if (failWhen && failWhen(input)) throw std::runtime_error("scripted failure");
                    if (failuresLeft_ > 0 && --countdown_ < 0) {
                      --failuresLeft_;
                      throw std::runtime_error("scripted failure");
                    }
                    const auto output = state != nullptr ? real_->prediction(input, *state)
                                                         : real_->prediction(input);
                    ScriptedOutputs outputs;
                    for (const std::string& name : output->featureNames()) {
                      outputs.emplace(name, output->featureValue(name)->multiArrayValue());
                    }
                    return outputs;
                  }),
        model_(MLModel::load(url)) {}

  // The prediction after `skipped` more succeeds fails once.
  void failAfter(int skipped) {
    countdown_ = skipped;
    failuresLeft_ = 1;
  }
  std::shared_ptr<const MLModel> model() const { return model_; }
  // Fails every prediction whose input matches, as long as it is set.
  std::function<bool(const MLFeatureProvider&)> failWhen;

 private:
  std::shared_ptr<const MLModel> real_;
  int countdown_ = 0;
  int failuresLeft_ = 0;
  ScriptedModel scripted_;
  std::shared_ptr<const MLModel> model_;
};

// A failed chunk keeps its samples for a retry, so it must leave no tokens, caches, decoder state
// or bias tail behind; the retry then equals the clean run. The term's bonus outweighs the words
// the tiny joint hears, so the bias steers every pair.
TEST(StreamingNemotronMultilingualOnnxTest, AFailedChunkRetriedEqualsTheCleanRun) {
  const std::vector<float> samples = toneBursts(threeBursts, 2.5);
  const std::vector<CustomVocabularyTerm> terms{CustomVocabularyTerm("w5 w6 w7")};
  StreamingNemotronMultilingualAsrManager clean;
  clean.loadSharedModels(fullSet());
  clean.setCustomVocabulary(terms);
  const Decoded reference = decodeInPieces(clean, samples, {});
  struct Case {
    const char* name;
    const char* model;
    int skipped;
    const char* folder = "full";
  };
  const std::vector<Case> cases{
      {"encoder", "encoder", 3},
      {"batched joint", "joint_noencproj_batched", 5},
      {"drain step", "decoder_joint_noencproj", 1},
      {"speculative decoder step", "decoder", 6},
      {"stateful encoder", "encoder", 3, "stateful"},
      {"drain step after a stateful encoder", "decoder_joint_noencproj", 1, "stateful"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedNemotronMultilingualModels models =
        StreamingNemotronMultilingualAsrManager::load(modelFolder(c.folder));
    const fs::path url = fs::temp_directory_path() / "sayl-failing" / c.folder /
                         (std::string(c.model) + ".mlmodelc");
    std::shared_ptr<const MLModel>* slot = nullptr;
    if (std::string(c.model) == "encoder") slot = &models.encoder;
    if (std::string(c.model) == "joint_noencproj_batched") slot = &models.jointNoEncProjBatched;
    if (std::string(c.model) == "decoder_joint_noencproj") slot = &models.decoderJointNoEncProj;
    if (std::string(c.model) == "decoder") slot = &models.decoder;
    FailingModel failing(url, *slot);
    *slot = failing.model();
    StreamingNemotronMultilingualAsrManager manager;
    manager.loadSharedModels(models);
    manager.setCustomVocabulary(terms);
    failing.failAfter(c.skipped);
    int failures = 0;
    for (std::size_t at = 0; at < samples.size(); at += 3000) {
      const std::size_t count = std::min<std::size_t>(3000, samples.size() - at);
      try {
        manager.processSamples(std::span<const float>(samples).subspan(at, count));
      } catch (const std::runtime_error&) {
        ++failures;
        manager.processSamples({});
      }
    }
    EXPECT_EQ(failures, 1);
    auto [text, timings] = manager.finish();
    EXPECT_EQ(text, reference.text);
    EXPECT_EQ(timings.size(), reference.starts.size());
    EXPECT_EQ(manager.detectedLanguage(), reference.language);
  }
}

TEST(StreamingNemotronMultilingualOnnxTest, AFailedPrefetchLeavesTheChunkCommitted) {
  const std::vector<float> samples = toneBursts(threeBursts, 2.5);
  const Decoded reference = decodeWhole(fullSet(), samples);
  SharedNemotronMultilingualModels models = fullSet();
  FailingModel failing(fs::temp_directory_path() / "sayl-failing-prefetch" / "encoder.mlmodelc",
                       models.encoder);
  models.encoder = failing.model();
  StreamingNemotronMultilingualAsrManager manager;
  manager.loadSharedModels(models);
  // The first chunk's own encoder run succeeds; its prefetch of the second chunk fails.
  failing.failAfter(1);
  EXPECT_EQ(decodeInPieces(manager, samples, {}), reference);
}

// The tiny joint scores the blank 5: a term's bonus of 6 outweighs it on every step, 4.5 never.
// "W77" starts with the piece "▁w7", which ties with "▁w77" and wins as the lower id.
TEST(StreamingNemotronMultilingualOnnxTest, VocabularyBiasOverrulesTheChoiceOnEveryLogitsRoute) {
  const std::vector<float> silence(chunkSamples, 0.0f);
  const auto decodeWith = [&](const SharedNemotronMultilingualModels& models, float weight) {
    StreamingNemotronMultilingualAsrManager manager;
    manager.loadSharedModels(models);
    manager.setCustomVocabulary({CustomVocabularyTerm("W77", weight)});
    manager.processSamples(silence);
    return manager.finish();
  };
  EXPECT_EQ(decodeWith(fullSet(), 4.5f).first, "");
  SharedNemotronMultilingualModels perFrame = fullSet();
  perFrame.jointNoEncProjBatched.reset();
  SharedNemotronMultilingualModels onlyArgmax = fullSet();
  onlyArgmax.jointNoEncProjBatched.reset();
  onlyArgmax.decoderJointNoEncProj.reset();
  onlyArgmax.decoderJoint.reset();
  onlyArgmax.joint.reset();
  std::string tenPerFrame;
  for (int i = 0; i < 40; ++i) tenPerFrame += i == 0 ? "w7" : " w7";
  for (const SharedNemotronMultilingualModels* models :
       {&fullSet(), static_cast<const SharedNemotronMultilingualModels*>(&perFrame)}) {
    const auto [text, timings] = decodeWith(*models, 6.0f);
    EXPECT_EQ(text, tenPerFrame);
    ASSERT_EQ(timings.size(), 40u);
    EXPECT_EQ(timings[10].startTime, 0.08);
  }
  // The argmax model gives no logits, so the bias has no say there.
  EXPECT_EQ(decodeWith(onlyArgmax, 6.0f).first, "");
}

// Setting a vocabulary on a set whose fused-argmax step gives no logits says which step the bias
// steers instead, or that it has none to steer.
TEST(StreamingNemotronMultilingualOnnxTest, AVocabularySaysWhichStepDecoderItBiases) {
  const std::string preferring =
      "Custom vocabulary active: preferring the logits-producing step decoder over the "
      "fused-argmax (decoder_joint_argmax) asset so emissions can be biased";
  const std::string disabled =
      "Custom vocabulary requires a logits-producing step decoder, but only the fused-argmax "
      "(decoder_joint_argmax) asset is loaded. Vocabulary biasing is DISABLED. Ship the "
      "decoder_joint_noencproj or decoder_joint asset to enable it.";
  struct Case {
    const char* name;
    std::function<void(SharedNemotronMultilingualModels&)> strip;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"the step without encoder projection", [](auto&) {}, {}},
      {"the fused argmax beside decoder_joint",
       [](auto& m) {
         m.jointNoEncProjBatched.reset();
         m.decoderJointNoEncProj.reset();
       },
       {preferring}},
      {"the fused argmax alone",
       [](auto& m) {
         m.jointNoEncProjBatched.reset();
         m.decoderJointNoEncProj.reset();
         m.decoderJoint.reset();
         m.joint.reset();
       },
       {disabled}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedNemotronMultilingualModels models = fullSet();
    c.strip(models);
    StreamingNemotronMultilingualAsrManager manager;
    manager.loadSharedModels(models);
    const testing::DebugLines lines;
    manager.setCustomVocabulary({CustomVocabularyTerm("W77")});
    std::vector<std::string> said;
    for (const std::string& line : lines.of("NemotronMultilingualStreaming")) {
      if (line.starts_with("Custom vocabulary")) said.push_back(line);
    }
    EXPECT_EQ(said, c.lines);
  }
}

// A live session with a custom vocabulary: one burst, which the decoder hears as the pair
// w<a> w<a+1>, and the term "W9 W<a+1>". The tiny joint scores a heard word 3 and the blank 5:
// the default bonus of 4.5 takes w9 in place of w<a>, after which the term goes on with the
// heard w<a+1> (the lower id of the two the bonus then favours); a bonus of 2 loses to what the
// audio says. Every piece is "▁w<n>", so a term word of one digit is the only piece that starts
// it, and the burst sits where a is small (stream frame 51: a = 3).
TEST(StreamingNemotronMultilingualOnnxTest, ATermReplacesAHeardWordUnlessTheAudioOutweighsIt) {
  const std::vector<float> samples = toneBursts({{4.08, 0.3}}, 5.0);
  const Decoded heard = decodeWhole(fullSet(), samples);
  ASSERT_EQ(heard.starts.size(), 2u) << heard.text;
  const int a = std::stoi(heard.text.substr(1, heard.text.find(' ') - 1));
  ASSERT_LT(a + 1, 9) << heard.text;
  const std::string pair = "w" + std::to_string(a) + " w" + std::to_string(a + 1);
  ASSERT_EQ(heard.text, pair);
  const std::string term = "W9 W" + std::to_string(a + 1);
  const std::string replaced = "w9 w" + std::to_string(a + 1);

  SharedNemotronMultilingualModels perFrame = fullSet();
  perFrame.jointNoEncProjBatched.reset();
  struct Case {
    const char* name;
    const SharedNemotronMultilingualModels* models;
    float weight;
    std::string text;
  };
  const Case cases[] = {{"speculative, default bonus", &fullSet(), 4.5f, replaced},
                        {"frame by frame, default bonus", &perFrame, 4.5f, replaced},
                        {"speculative, small bonus", &fullSet(), 2.0f, pair},
                        {"frame by frame, small bonus", &perFrame, 2.0f, pair}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamingNemotronMultilingualAsrManager manager;
    manager.loadSharedModels(*c.models);
    manager.setCustomVocabulary({CustomVocabularyTerm(term, c.weight)});
    std::vector<std::string> partials;
    manager.setPartialTranscriptCallback(
        [&partials](const std::string& text) { partials.push_back(text); });
    const Decoded decoded = decodeInPieces(manager, samples, std::vector<std::size_t>(12, 3000));
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.starts, heard.starts) << "at the onset the decoder heard";
    ASSERT_FALSE(partials.empty());
    EXPECT_EQ(partials.back(), c.text);
  }
}

// Bursts 50 frames apart ask for the same pair of words, which the stream refuses to repeat; the
// second burst is a blank span with speech energy, decoded again from a fresh state.
const std::vector<std::pair<double, double>> repeatedPairBursts{{0.3, 0.25}, {4.3, 0.25}};

Decoded decodeWithRescue(StreamingNemotronMultilingualAsrManager& manager, bool rescue) {
  manager.setBlankRescue({0.0025f, rescue});
  return decodeInPieces(manager, toneBursts(repeatedPairBursts, 5.2), {3 * chunkSamples});
}

TEST(StreamingNemotronMultilingualOnnxTest, ABlankSpanWithSpeechIsDecodedAgainAndMergedInPlace) {
  StreamingNemotronMultilingualAsrManager plain;
  plain.loadSharedModels(fullSet());
  const Decoded missed = decodeWithRescue(plain, false);
  ASSERT_EQ(missed.starts.size(), 2u) << missed.text;

  StreamingNemotronMultilingualAsrManager manager;
  manager.loadSharedModels(fullSet());
  std::vector<std::string> partials;
  manager.setPartialTranscriptCallback([&](const std::string& text) { partials.push_back(text); });
  const Decoded rescued = decodeWithRescue(manager, true);
  ASSERT_EQ(rescued.starts.size(), 4u) << rescued.text;
  EXPECT_EQ(rescued.text.substr(0, missed.text.size()), missed.text);
  EXPECT_NEAR(rescued.starts[2], 4.3, 0.081);
  EXPECT_EQ(rescued.starts[2], rescued.starts[3]);
  EXPECT_EQ(manager.detectedBlankSpanCount(), 1);
  EXPECT_EQ(manager.blankRescueCount(), 1);
  ASSERT_FALSE(partials.empty());
  EXPECT_EQ(partials.back(), rescued.text);
}

// A second decoding that fails once left its tokens at the end of the utterance and made the
// intake decode the already committed chunk again.
TEST(StreamingNemotronMultilingualOnnxTest, AFailedSecondDecodingLeavesTheStreamAsDecoded) {
  StreamingNemotronMultilingualAsrManager plain;
  plain.loadSharedModels(fullSet());
  const Decoded missed = decodeWithRescue(plain, false);

  SharedNemotronMultilingualModels models = fullSet();
  FailingModel failing(fs::temp_directory_path() / "sayl-failing-rescue" / "encoder.mlmodelc",
                       models.encoder);
  models.encoder = failing.model();
  StreamingNemotronMultilingualAsrManager manager;
  manager.loadSharedModels(models);
  manager.setBlankRescue({0.0025f, true});
  const std::vector<float> samples = toneBursts(repeatedPairBursts, 5.2);
  // Only a second decoding runs the encoder on fresh caches after the first chunk.
  manager.processSamples(std::span<const float>(samples).first(chunkSamples));
  failing.failWhen = [](const MLFeatureProvider& input) {
    return input.featureValue("cache_len")->multiArrayValue()->value(0) == 1;
  };
  EXPECT_NO_THROW(manager.processSamples(std::span<const float>(samples).subspan(chunkSamples)));
  auto [text, timings] = manager.finish();
  EXPECT_EQ(text, missed.text);
  EXPECT_EQ(manager.detectedBlankSpanCount(), 1);
  EXPECT_EQ(manager.blankRescueCount(), 0);
  EXPECT_EQ(manager.processedChunks(),
            (static_cast<std::int64_t>(samples.size()) + chunkSamples - 1) / chunkSamples);
}

TEST(StreamingNemotronMultilingualOnnxTest, RescueSettingsFollowTheirSwitches) {
  const std::vector<std::pair<std::optional<std::string>, bool>> switches{
      {std::nullopt, true}, {"NO", true},    {"False", true}, {"0", true},
      {"1", false},         {"true", false}, {"yes", false},  {"", false}};
  for (const auto& [value, enabled] : switches) {
    EXPECT_EQ(NemotronBlankRescueSettings::enabledFrom(value), enabled) << value.value_or("unset");
  }
  EXPECT_EQ(NemotronBlankRescueSettings::thresholdFrom(std::nullopt), 0.0025f);
  EXPECT_EQ(NemotronBlankRescueSettings::thresholdFrom("x"), 0.0025f);
  EXPECT_FALSE((NemotronBlankRescueSettings{NemotronBlankRescueSettings::thresholdFrom("-1"), true}
                    .active()));
}

// A set whose sizes the decoder cannot hold is refused at installation, before any array is read
// or written past its end, and the set installed before stays in use.
TEST(StreamingNemotronMultilingualOnnxTest, SetsTheDecoderCannotRunAreRefusedAndTheOldSetStays) {
  const std::vector<float> samples = toneBursts(threeBursts, 2.5);
  const Decoded reference = decodeWhole(fullSet(), samples);
  struct Case {
    const char* name;
    std::function<void(SharedNemotronMultilingualModels&)> spoil;
  };
  const std::vector<Case> cases{
      {"fewer mel frames than carried", [](auto& m) { m.config.totalMelFrames = 3; }},
      {"chunk samples overflow", [](auto& m) { m.config.chunkMelFrames = std::int64_t{1} << 60; }},
      {"blank beyond 32 bits", [](auto& m) { m.config.blankIdx = std::int64_t{1} << 40; }},
      {"prompt beyond 32 bits",
       [](auto& m) { m.config.promptDictionary["xx"] = std::int64_t{1} << 33; }},
      {"tag beyond 32 bits",
       [](auto& m) { m.config.langTagTokenIds.insert(std::int64_t{1} << 35); }},
      {"encoder wider than encoder_dim", [](auto& m) { m.config.encoderDim = 2; }},
      {"no tokenizer", [](auto& m) { m.tokenizer.reset(); }}};
  StreamingNemotronMultilingualAsrManager manager;
  manager.loadSharedModels(fullSet());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedNemotronMultilingualModels models = fullSet();
    c.spoil(models);
    try {
      manager.loadSharedModels(models);
      ADD_FAILURE() << "installed";
    } catch (const ASRError& error) {
      EXPECT_EQ(error.kind(), ASRErrorKind::processingFailed);
    }
  }
  EXPECT_EQ(decodeInPieces(manager, samples, {}), reference);
}

TEST(StreamingNemotronMultilingualOnnxTest, NotLoadedRefusesAndNoNeuralEngineRefusesTheLoad) {
  StreamingNemotronMultilingualAsrManager manager;
  EXPECT_THROW(manager.processSamples(std::vector<float>(10)), ASRError);
  EXPECT_THROW(manager.flush(), ASRError);
  try {
    StreamingNemotronMultilingualAsrManager::load(modelFolder("full"), std::nullopt,
                                                  {.hasNeuralEngine = false});
    FAIL();
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRErrorKind::unsupportedPlatform);
  }
  manager.loadSharedModels(fullSet());
  manager.cleanup();
  EXPECT_THROW(manager.processSamples(std::vector<float>(10)), ASRError);
}

// The "full" set with its encoder shipped as a package only, in a folder of the test's own, and
// a temporary folder of the test's own for what the compiler makes.
class MultilingualPackageLoadTest : public ::testing::Test {
 protected:
  using Line = std::pair<platform::log::Level, std::string>;

  MultilingualPackageLoadTest() {
    fs::copy(modelFolder("full"), variant_.path(), fs::copy_options::recursive);
    fs::rename(variant_ / "encoder.mlmodelc", package());
    fs::rename(package() / "coremldata.bin", package() / "Manifest.json");
  }

  fs::path package() const { return variant_ / "encoder.mlpackage"; }
  fs::path compiled() const { return variant_ / "encoder.mlmodelc"; }

  std::vector<Line> logged() const {
    std::vector<Line> lines;
    for (const auto& record : sink_.records()) {
      if (record.category == "NemotronMultilingualStreaming") {
        lines.emplace_back(record.level, record.message);
      }
    }
    return lines;
  }

  static constexpr const char* compiling =
      "Compiling encoder.mlpackage to .mlmodelc (first run only)...";
  const std::vector<float> samples_ = toneBursts(threeBursts, 2.5);
  // Made before the temporary folder moves, so the compiler's leftovers are alone in that one.
  const platform::testing::TemporaryFolder variant_;
  const platform::testing::ScopedTmpdir temporary_;
  const platform::log::ScopedCaptureSink sink_;
};

TEST_F(MultilingualPackageLoadTest, APackageIsCompiledOnceAndCachedBesideIt) {
  const SharedNemotronMultilingualModels models =
      StreamingNemotronMultilingualAsrManager::load(variant_.path());
  StreamingNemotronMultilingualAsrManager::load(variant_.path());
  EXPECT_EQ(logged(), (std::vector<Line>{{platform::log::Level::info, compiling}}));
  EXPECT_EQ(platform::ml::missingCompiledModelFile(compiled()), std::nullopt);
  EXPECT_TRUE(fs::is_empty(temporary_.path()));
  EXPECT_EQ(decodeWhole(models, samples_), decodeWhole(fullSet(), samples_));
}

// A dangling link where the compiled copy would go refuses the move, whoever runs the test.
TEST_F(MultilingualPackageLoadTest,
       ACopyThatCannotBeCachedIsUsedFromTheTemporaryFolderThenRemoved) {
  fs::create_symlink("nowhere", compiled());
  const SharedNemotronMultilingualModels models =
      StreamingNemotronMultilingualAsrManager::load(variant_.path());
  const std::vector<Line> lines = logged();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Line(platform::log::Level::info, compiling));
  // Warnings reach the system log at its error level.
  EXPECT_EQ(lines[1].first, platform::log::Level::error);
  EXPECT_TRUE(lines[1].second.starts_with("Could not cache compiled model next to .mlpackage ("))
      << lines[1].second;
  EXPECT_TRUE(lines[1].second.ends_with("); using temp path.")) << lines[1].second;
  EXPECT_TRUE(fs::is_symlink(compiled()));
  EXPECT_TRUE(fs::is_empty(temporary_.path()));
  EXPECT_EQ(decodeWhole(models, samples_), decodeWhole(fullSet(), samples_));
}

// A vocabulary on a loaded set whose only step decoder is the fused argmax compiles the folder's
// decoder_joint package, which gives the logits the bias steers.
TEST_F(MultilingualPackageLoadTest, AVocabularyCompilesTheLogitsStepDecoderItNeeds) {
  for (const char* name : {"decoder_joint_noencproj", "joint_noencproj_batched", "joint"}) {
    fs::remove_all(variant_ / (std::string(name) + ".mlmodelc"));
  }
  const fs::path decoderJoint = variant_ / "decoder_joint.mlpackage";
  fs::rename(variant_ / "decoder_joint.mlmodelc", variant_ / "set-aside");
  StreamingNemotronMultilingualAsrManager manager;
  manager.loadModelsFromDirectory(variant_.path());
  fs::rename(variant_ / "set-aside", decoderJoint);
  fs::rename(decoderJoint / "coremldata.bin", decoderJoint / "Manifest.json");

  manager.setCustomVocabulary({CustomVocabularyTerm("W77")});
  std::vector<std::string> said;
  for (const auto& [level, message] : logged()) {
    if (message.starts_with("Compiling decoder_joint") || message.starts_with("Loaded decoder") ||
        message.starts_with("Custom vocabulary")) {
      said.push_back(message);
    }
  }
  EXPECT_EQ(said, (std::vector<std::string>{
                      "Compiling decoder_joint.mlpackage to .mlmodelc (first run only)...",
                      "Loaded decoder_joint for custom vocabulary — the fused-argmax (B2) path "
                      "exposes no logits, so biased decoding uses B1",
                      "Custom vocabulary active: preferring the logits-producing step decoder "
                      "over the fused-argmax (decoder_joint_argmax) asset so emissions can be "
                      "biased"}));
  EXPECT_EQ(platform::ml::missingCompiledModelFile(variant_ / "decoder_joint.mlmodelc"),
            std::nullopt);
}

TEST_F(MultilingualPackageLoadTest, NoEncoderOrABrokenPackageFailsTheLoad) {
  testing::writeFile(package() / "Manifest.json", "not a description");
  EXPECT_THROW(StreamingNemotronMultilingualAsrManager::load(variant_.path()),
               platform::ml::MLModelError);
  EXPECT_FALSE(fs::exists(compiled()));

  fs::remove_all(package());
  try {
    StreamingNemotronMultilingualAsrManager::load(variant_.path());
    ADD_FAILURE() << "loaded without an encoder";
  } catch (const ASRError& error) {
    EXPECT_EQ(std::string(error.what()),
              "ASR processing failed: Could not find encoder.mlmodelc or encoder.mlpackage in " +
                  variant_.path().string());
  }
  EXPECT_TRUE(fs::is_empty(temporary_.path()));
}

}  // namespace streaming_nemotron_multilingual_onnx_test
}  // namespace corvane
