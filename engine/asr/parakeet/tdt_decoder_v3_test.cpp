#include "engine/asr/parakeet/tdt_decoder_v3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/asr/parakeet/testing/tdt_scripted_models.h"
#include "engine/foundation/asr_error.h"
#include "platform/error/error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testing::ScriptedJointAnswer;
using testing::TdtScriptedModels;
using JointCall = TdtScriptedModels::JointCall;

constexpr int kHidden = 4;
constexpr int kBlank = 8192;

ScriptedJointAnswer blank(int bin = 1) { return {kBlank, 1, bin}; }
ScriptedJointAnswer token(int id, int bin = 1, float probability = 1) {
  return {id, probability, bin};
}

// A decoder over scripted models and one stream's state.
struct Harness {
  explicit Harness(TdtScriptedModels::JointScript script, TdtConfig tdt = {})
      : models(kHidden, 2, std::move(script)) {
    config.encoderHiddenSize = kHidden;
    config.tdtConfig = std::move(tdt);
  }

  TdtHypothesis decode(int frames, const TdtDecodeOptions& options = {},
                       std::optional<int> actualFrames = std::nullopt, std::stop_token stop = {}) {
    TdtDecoderV3 decoder(AppLogger("TDT"), config, TdtModelInference{});
    return decoder.decode(testing::makeIndexedEncoderOutput(frames, kHidden), frames,
                          actualFrames.value_or(frames), models.decoder(), models.joint(), state,
                          options, stop);
  }

  std::vector<int> jointFrames() const {
    std::vector<int> frames;
    for (const JointCall& call : models.jointCalls()) frames.push_back(call.frame);
    return frames;
  }

  ASRConfig config;
  TdtScriptedModels models;
  TdtDecoderState state{2};
};

TdtConfig withSymbolsPerStep(int symbols) {
  TdtConfig config;
  config.maxSymbolsPerStep = symbols;
  return config;
}

TEST(TdtDecoderV3Test, TooShortEncoderOutputDecodesNothingAndTouchesNothing) {
  for (const int length : {0, 1}) {
    Harness harness([](int, int) { return token(5); });
    harness.state.timeJump = 3;
    // Not even the array is looked at.
    const auto malformed = MLMultiArray::create({2}, MLMultiArrayDataType::float16);
    TdtDecoderV3 decoder(AppLogger("TDT"), harness.config, TdtModelInference{});
    const TdtHypothesis hypothesis = decoder.decode(malformed, length, 10, harness.models.decoder(),
                                                    harness.models.joint(), harness.state);
    EXPECT_TRUE(hypothesis.isEmpty());
    EXPECT_EQ(hypothesis.score, 0);
    EXPECT_FALSE(hypothesis.lastToken);
    ASSERT_TRUE(hypothesis.decState);
    EXPECT_EQ(hypothesis.decState->hiddenState, harness.state.hiddenState);
    EXPECT_EQ(harness.state.timeJump, 3);
    EXPECT_FALSE(harness.state.predictorOutput);
    EXPECT_TRUE(harness.models.decoderTokens().empty());
    EXPECT_TRUE(harness.models.jointCalls().empty());
  }
}

TEST(TdtDecoderV3Test, NoAudioFramesValidatesTheEncoderOutputButDecodesNothing) {
  Harness harness([](int, int) { return token(5); });
  const TdtHypothesis hypothesis = harness.decode(8, {}, 0);
  EXPECT_TRUE(hypothesis.isEmpty());
  EXPECT_TRUE(harness.models.jointCalls().empty());
  EXPECT_FALSE(harness.state.timeJump);

  TdtDecoderV3 decoder(AppLogger("TDT"), harness.config, TdtModelInference{});
  const auto wrongWidth = testing::makeIndexedEncoderOutput(8, kHidden + 1);
  EXPECT_THROW(decoder.decode(wrongWidth, 8, 0, harness.models.decoder(), harness.models.joint(),
                              harness.state),
               ASRError);
}

TEST(TdtDecoderV3Test, FreshStateIsZeroedAndPrimedWithBlank) {
  Harness harness([](int, int) { return blank(0); });
  harness.state.hiddenState->setValue(0, 42);
  const TdtHypothesis hypothesis = harness.decode(4);
  EXPECT_TRUE(hypothesis.isEmpty());
  // Blank with duration 0 still moves one frame on, so every frame is looked at once.
  EXPECT_EQ(harness.jointFrames(), (std::vector<int>{0, 1, 2, 3}));
  // Blanks reuse the projection: the only prediction-network run is the priming one.
  EXPECT_EQ(harness.models.decoderTokens(), std::vector<int>{kBlank});
  EXPECT_EQ(harness.state.hiddenState->value(0), 1);
  EXPECT_FALSE(harness.state.lastToken);
  EXPECT_TRUE(harness.state.predictorOutput);
  EXPECT_EQ(harness.state.timeJump, 0);
}

TEST(TdtDecoderV3Test, SymbolsPerFrame) {
  struct Case {
    int maxSymbolsPerStep;
    int durationBin;
    int frames;
    std::vector<int> timestamps;
    int timeJump;
  };
  const Case cases[] = {
      // One symbol per frame: every kept token moves the decoder on, also at the last frame.
      {1, 0, 4, {0, 1, 2, 3}, 0},
      // A forced step adds a frame to the token's own duration.
      {1, 1, 4, {0, 2}, 0},
      // A second duration-0 token on a frame moves on by one frame.
      {10, 0, 3, {0, 0, 1, 1, 2}, 0},
      // A token whose duration reaches past the last frame is not kept.
      // Reaching the limit forces one frame further.
      {2, 0, 5, {0, 0, 2, 2, 4}, 0},
      {10, 1, 3, {0, 1}, 0},
  };
  for (const Case& c : cases) {
    Harness harness([&](int, int) { return token(5, c.durationBin); },
                    withSymbolsPerStep(c.maxSymbolsPerStep));
    const TdtHypothesis hypothesis = harness.decode(c.frames);
    EXPECT_EQ(hypothesis.timestamps, c.timestamps) << "max symbols " << c.maxSymbolsPerStep;
    EXPECT_EQ(hypothesis.ySequence.size(), c.timestamps.size());
    EXPECT_EQ(harness.state.timeJump, c.timeJump) << "max symbols " << c.maxSymbolsPerStep;
  }
}

TEST(TdtDecoderV3Test, BlankSkippingUsesTheJointDurationsAndKeepsTheProjection) {
  // Blanks of 2 frames up to frame 4, then a token there, then blanks to the end.
  Harness harness([](int frame, int previous) {
    if (frame == 4 && previous == kBlank) return token(9, 1, 0.5f);
    return blank(2);
  });
  const TdtHypothesis hypothesis = harness.decode(8);
  EXPECT_EQ(harness.jointFrames(), (std::vector<int>{0, 2, 4, 5, 7}));
  EXPECT_EQ(hypothesis.ySequence, std::vector<int>{9});
  EXPECT_EQ(hypothesis.timestamps, std::vector<int>{4});
  EXPECT_EQ(hypothesis.tokenDurations, std::vector<int>{1});
  EXPECT_EQ(hypothesis.tokenConfidences, std::vector<float>{0.5f});
  EXPECT_EQ(hypothesis.score, 0.5f);
  EXPECT_EQ(harness.models.decoderTokens(), (std::vector<int>{kBlank, 9}));
  // The run of blanks from frame 5 ended two frames past the window.
  EXPECT_EQ(harness.state.timeJump, 1);
  EXPECT_EQ(harness.state.lastToken, 9);
}

TEST(TdtDecoderV3Test, ConfidencesAreClampedToTheUnitRange) {
  // The last frame's token runs past the window and is not kept.
  const float probabilities[] = {1.5f, -0.25f, std::numeric_limits<float>::quiet_NaN(), 0.75f,
                                 0.5f};
  Harness harness([&](int frame, int) { return token(10 + frame, 1, probabilities[frame]); });
  const TdtHypothesis hypothesis = harness.decode(5);
  EXPECT_EQ(hypothesis.tokenConfidences, (std::vector<float>{1, 0, 0, 0.75f}));
  EXPECT_FLOAT_EQ(hypothesis.score, 1.75f);
  EXPECT_EQ(hypothesis.ySequence, (std::vector<int>{10, 11, 12, 13}));
}

TEST(TdtDecoderV3Test, TokenRunningPastTheWindowIsLeftToTheFinalFlush) {
  // Token 7 at frame 4 lasts 4 frames, past the end of a 6-frame window.
  const auto script = [](int frame, int previous) {
    if (frame == 4 && previous == kBlank) return token(7, 4);
    return blank(1);
  };
  {
    Harness harness(script);
    const TdtHypothesis hypothesis = harness.decode(6);
    EXPECT_TRUE(hypothesis.isEmpty());
    EXPECT_EQ(harness.state.timeJump, 2);
    EXPECT_FALSE(harness.state.lastToken);
  }
  {
    Harness harness(script);
    const TdtHypothesis hypothesis = harness.decode(6, {.isLastChunk = true});
    // The flush looks at the last frames in turn: 5, 5, then 4 where the token comes back.
    EXPECT_EQ(hypothesis.ySequence, std::vector<int>{7});
    EXPECT_EQ(hypothesis.timestamps, std::vector<int>{5});
    EXPECT_EQ(hypothesis.tokenDurations, std::vector<int>{4});
    EXPECT_FALSE(harness.state.timeJump);
    EXPECT_FALSE(harness.state.predictorOutput);
    EXPECT_EQ(harness.state.lastToken, 7);
    // After the token, blanks up to the consecutive-blank limit end the flush.
    const std::vector<int> frames = harness.jointFrames();
    ASSERT_EQ(frames.size(), 5u + 3u + 5u);
    EXPECT_EQ(std::vector<int>(frames.begin() + 5, frames.begin() + 8),
              (std::vector<int>{5, 5, 4}));
  }
}

TEST(TdtDecoderV3Test, TokenCapStopsTheMainLoopButNotTheFlush) {
  for (const bool last : {false, true}) {
    Harness harness([](int frame, int) { return token(100 + frame, 1); });
    const TdtHypothesis hypothesis = harness.decode(200, {.isLastChunk = last});
    // 150 tokens at frames 0–149; the 151st is dropped and the next window starts at its frame.
    const std::size_t flushed = last ? 10 : 0;
    ASSERT_EQ(hypothesis.ySequence.size(), 150u + flushed);
    EXPECT_EQ(hypothesis.timestamps[149], 149);
    if (last) {
      EXPECT_EQ(hypothesis.timestamps[150], 150);
      EXPECT_EQ(hypothesis.timestamps.back(), 159);
      EXPECT_FALSE(harness.state.timeJump);
    } else {
      EXPECT_EQ(hypothesis.lastToken, 249);
      EXPECT_EQ(harness.state.timeJump, 150 - 200);
    }
  }
}

TEST(TdtDecoderV3Test, TokensBeforeTheEmitFrameAreWithheldButStillDecoded) {
  Harness harness([](int frame, int) { return token(100 + frame, 1, 0.5f); });
  const TdtHypothesis hypothesis =
      harness.decode(15, {.globalFrameOffset = 90, .emitFromGlobalFrame = 100});
  // Frame 14's token would run past the window.
  EXPECT_EQ(hypothesis.ySequence, (std::vector<int>{110, 111, 112, 113}));
  EXPECT_EQ(hypothesis.timestamps, (std::vector<int>{100, 101, 102, 103}));
  EXPECT_EQ(hypothesis.suppressedTokens,
            (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
  EXPECT_EQ(hypothesis.suppressedTimestamps.front(), 90);
  EXPECT_EQ(hypothesis.suppressedTimestamps.back(), 99);
  EXPECT_FLOAT_EQ(hypothesis.score, 2.0f);
  EXPECT_EQ(hypothesis.lastToken, 113);
  // Every decoded token, withheld or not, went through the prediction network.
  EXPECT_EQ(harness.models.decoderTokens().size(), 1u + 14u);
  EXPECT_EQ(harness.state.hiddenState->value(0), 15);
}

TEST(TdtDecoderV3Test, StartFrame) {
  struct Case {
    std::optional<int> timeJump;
    int adjustment;
    std::optional<int> startFrameOverride;
    int firstFrame;
  };
  const Case cases[] = {
      {3, 2, std::nullopt, 5},
      {0, 0, std::nullopt, 25},
      {-7, 2, std::nullopt, 0},
      {std::nullopt, 4, std::nullopt, 4},
      {3, 2, 1, 1},
      {std::nullopt, 0, 30, 30},
  };
  for (const Case& c : cases) {
    Harness harness([](int, int) { return blank(1); });
    harness.state.timeJump = c.timeJump;
    harness.decode(
        40, {.contextFrameAdjustment = c.adjustment, .startFrameOverride = c.startFrameOverride});
    ASSERT_FALSE(harness.models.jointCalls().empty());
    EXPECT_EQ(harness.models.jointCalls().front().frame, c.firstFrame)
        << "time jump " << c.timeJump.value_or(-99) << " adjustment " << c.adjustment;
  }
}

TEST(TdtDecoderV3Test, StartPastTheEndLeavesTheStateAsItWas) {
  Harness harness([](int, int) { return token(5); });
  harness.state.timeJump = 3;
  const TdtHypothesis hypothesis =
      harness.decode(40, {.contextFrameAdjustment = 37, .isLastChunk = true});
  EXPECT_TRUE(hypothesis.isEmpty());
  EXPECT_EQ(harness.state.timeJump, 3);
  EXPECT_TRUE(harness.models.decoderTokens().empty());
  EXPECT_TRUE(harness.models.jointCalls().empty());
}

TEST(TdtDecoderV3Test, NegativeStartFrameReachesTheFrameCheck) {
  Harness harness([](int, int) { return blank(); });
  try {
    harness.decode(10, {.startFrameOverride = -2});
    FAIL() << "decoded from frame -2";
  } catch (const ASRError& error) {
    EXPECT_STREQ(error.what(), "ASR processing failed: Encoder frame index out of range: -2");
  }
}

TEST(TdtDecoderV3Test, PunctuationDropsTheCachedProjection) {
  const std::set<int> custom{42};
  struct Case {
    int lastToken;
    const std::set<int>* punctuation;
    bool projectionKept;
  };
  const Case cases[] = {
      {7956, nullptr, false}, {7883, nullptr, false}, {5, nullptr, true},
      {7956, &custom, true},  {42, &custom, false},
  };
  for (const Case& c : cases) {
    Harness harness([&](int frame, int) { return frame == 0 ? token(c.lastToken) : blank(); });
    harness.decode(3, {.punctuationTokenIds = c.punctuation});
    EXPECT_EQ(harness.state.lastToken, c.lastToken);
    EXPECT_EQ(harness.state.predictorOutput != nullptr, c.projectionKept) << c.lastToken;
  }
}

TEST(TdtDecoderV3Test, ConsecutiveCallsCarryTheStreamState) {
  // Window 1 ends on a punctuation token, so window 2 recomputes its projection first.
  Harness harness([](int frame, int previous) {
    if (frame == 1 && previous == kBlank) return token(7883);
    if (frame == 2 && previous == 7883) return token(11);
    return blank();
  });
  harness.decode(3);
  EXPECT_EQ(harness.models.decoderTokens(), (std::vector<int>{kBlank, 7883}));
  EXPECT_EQ(harness.state.timeJump, 0);

  // Carried: the zero seam with no adjustment starts at frame 25.
  const TdtHypothesis second = harness.decode(30, {.globalFrameOffset = 3});
  EXPECT_EQ(harness.models.decoderTokens(), (std::vector<int>{kBlank, 7883, 7883}));
  EXPECT_EQ(harness.models.jointCalls()[3], (JointCall{25, 7883}));
  EXPECT_TRUE(second.isEmpty());

  // A copy is token-pending: its first step runs the prediction network on the last token.
  TdtDecoderState copy = TdtDecoderState::makeCopy(harness.state);
  harness.state = copy;
  const TdtHypothesis third = harness.decode(4, {.startFrameOverride = 2});
  const std::vector<int> tokens = harness.models.decoderTokens();
  EXPECT_EQ(std::vector<int>(tokens.end() - 2, tokens.end()), (std::vector<int>{7883, 11}));
  EXPECT_EQ(third.ySequence, std::vector<int>{11});
}

TEST(TdtDecoderV3Test, LanguageHintReplacesForeignTokensInTheMainLoopOnly) {
  const std::map<int, std::string> vocabulary{
      {5, "\u2581hello"}, {6, "\u2581\u043f\u0440\u0438"}, {7, "\u2581world"}};
  int calls = 0;
  Harness harness([&](int, int) {
    ++calls;
    ScriptedJointAnswer answer = token(5, 1, 0.9f);
    answer.topKIds = std::vector<int>{5, 6};
    answer.topKLogits = std::vector<float>{2, 1};
    return answer;
  });
  const TdtHypothesis hypothesis = harness.decode(
      3, {.isLastChunk = true, .language = Language::russian, .vocabulary = &vocabulary});
  ASSERT_GE(hypothesis.ySequence.size(), 3u);
  EXPECT_EQ(std::vector<int>(hypothesis.ySequence.begin(), hypothesis.ySequence.begin() + 2),
            (std::vector<int>{6, 6}));
  const float softmax = std::exp(-1.0f) / (1 + std::exp(-1.0f));
  EXPECT_FLOAT_EQ(hypothesis.tokenConfidences[0], softmax);
  // The flush keeps what the joint said.
  EXPECT_EQ(hypothesis.ySequence.back(), 5);
  EXPECT_FLOAT_EQ(hypothesis.tokenConfidences.back(), 0.9f);
}

TEST(TdtDecoderV3Test, FrenchHintOverridesTableTokens) {
  const std::map<int, std::string> vocabulary{{506, "\u2581de"}, {1502, "\u2581la"}, {77, "le"}};
  Harness harness([](int frame, int) {
    if (frame != 0) return blank();
    ScriptedJointAnswer answer = token(506, 1, 0.9f);
    answer.topKIds = std::vector<int>{506, 1502, kBlank, 77};
    answer.topKLogits = std::vector<float>{3, 2, 1, 0};
    return answer;
  });
  const TdtHypothesis hypothesis =
      harness.decode(3, {.language = Language::french, .vocabulary = &vocabulary});
  EXPECT_EQ(hypothesis.ySequence, std::vector<int>{77});
  const float sum = 1 + std::exp(-1.0f) + std::exp(-2.0f) + std::exp(-3.0f);
  EXPECT_FLOAT_EQ(hypothesis.tokenConfidences[0], std::exp(-3.0f) / sum);
}

TEST(TdtDecoderV3Test, UnpairedTopKFailsWithALanguageHintAlsoInTheFlush) {
  for (const int goodCalls : {0, 3}) {
    int calls = 0;
    Harness harness([&](int, int) {
      ScriptedJointAnswer answer = blank();
      answer.topKIds = std::vector<int>{1, 2};
      if (calls++ < goodCalls) answer.topKLogits = std::vector<float>{0, 0};
      return answer;
    });
    try {
      harness.decode(3, {.isLastChunk = true, .language = Language::german});
      FAIL() << "unpaired top-K accepted after " << goodCalls << " steps";
    } catch (const ASRError& error) {
      EXPECT_STREQ(error.what(),
                   "ASR processing failed: Joint decision top-K outputs must be present as a "
                   "pair (top_k_ids + top_k_logits)");
    }
    // Past the three main-loop steps the failure came from the flush.
    EXPECT_EQ(calls, goodCalls + 1);
  }
  // Without a hint the candidates are never read.
  Harness unread([](int, int) {
    ScriptedJointAnswer answer = blank();
    answer.topKIds = std::vector<int>{1, 2};
    return answer;
  });
  EXPECT_NO_THROW(unread.decode(3, {.isLastChunk = true}));
}

TEST(TdtDecoderV3Test, CancellationStopsAtTheNextCheckAndKeepsTheBookkeeping) {
  std::stop_source source;
  Harness harness([&](int frame, int) {
    if (frame == 2) source.request_stop();
    return token(20 + frame);
  });
  harness.state.timeJump = 4;
  EXPECT_THROW(harness.decode(6, {.startFrameOverride = 0}, std::nullopt, source.get_token()),
               platform::CancellationError);
  EXPECT_EQ(harness.jointFrames(), (std::vector<int>{0, 1, 2}));
  // Written only by a finished call.
  EXPECT_FALSE(harness.state.lastToken);
  EXPECT_EQ(harness.state.timeJump, 4);
  // Written as the call went: the LSTM state after the last token decoded.
  EXPECT_EQ(harness.state.hiddenState->value(0), 4);

  Harness early([](int, int) { return blank(); });
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_THROW(early.decode(3, {}, std::nullopt, stopped.get_token()), platform::CancellationError);
  EXPECT_TRUE(early.models.jointCalls().empty());
}

TEST(TdtDecoderV3Test, PredictionNetworkWithoutProjectionFails) {
  using platform::ml::MLFeatureDescription;
  using platform::ml::MLModelDescription;
  MLModelDescription description;
  MLFeatureDescription hidden;
  hidden.name = "h_out";
  description.outputDescriptions = {hidden};
  const platform::ml::testing::ScriptedModel scripted(
      "/scripted/tdt/no-projection/Decoder.mlmodelc", description,
      [](const platform::ml::MLFeatureProvider& input, platform::ml::MLState*) {
        return platform::ml::testing::ScriptedOutputs{
            {"h_out", input.featureValue("h_in")->multiArrayValue()}};
      });
  const auto decoderModel =
      platform::ml::MLModel::load("/scripted/tdt/no-projection/Decoder.mlmodelc");
  Harness harness([](int, int) { return blank(); });
  TdtDecoderV3 decoder(AppLogger("TDT"), harness.config, TdtModelInference{});
  try {
    decoder.decode(testing::makeIndexedEncoderOutput(3, kHidden), 3, 3, *decoderModel,
                   harness.models.joint(), harness.state);
    FAIL() << "decoded without a projection";
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRErrorKind::processingFailed);
    EXPECT_STREQ(error.what(), "ASR processing failed: Invalid decoder output");
  }
}

TEST(TdtDecoderV3Test, HypothesisSharesTheUpdatedLstmArrays) {
  Harness harness([](int frame, int) { return frame < 2 ? token(3) : blank(); });
  const TdtHypothesis hypothesis = harness.decode(4);
  ASSERT_TRUE(hypothesis.decState);
  EXPECT_EQ(hypothesis.decState->hiddenState, harness.state.hiddenState);
  EXPECT_EQ(hypothesis.decState->cellState, harness.state.cellState);
  // Priming plus two tokens, written into the state's own arrays.
  EXPECT_EQ(harness.state.hiddenState->value(0), 3);
  EXPECT_EQ(harness.state.cellState->value(0), 3);
}

}  // namespace
}  // namespace corvane
