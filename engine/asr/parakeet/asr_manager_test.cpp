#include "engine/asr/parakeet/asr_manager.h"

#include <gtest/gtest.h>

#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"
#include "engine/foundation/asr_error.h"

namespace corvane {
namespace {

using testing::ScriptedParakeetModels;
using Policy = AsrManager::InferenceLengthPolicy;

TEST(AsrManagerTest, ConvertsTokensToTrimmedTextSkippingUnknownIds) {
  ParakeetVocabulary vocabulary{{1, "\u2581hel"}, {2, "lo"}, {3, "\u2581world"}, {4, ""}};
  const ScriptedParakeetModels scripted(AsrModelVersion::v2);
  const AsrModels base = scripted.models();
  AsrManager manager(ASRConfig{},
                     AsrModels(base.encoder(), base.preprocessor(), base.decoder(), base.joint(),
                               nullptr, base.configuration(), vocabulary, AsrModelVersion::v2));
  EXPECT_EQ(manager.convertTokensToText({}), "");
  EXPECT_EQ(manager.convertTokensToText(std::vector{1, 2, 3}), "hello world");
  EXPECT_EQ(manager.convertTokensToText(std::vector{1, 42, 4, 2}), "hello");
}

TEST(AsrManagerTest, MelChunkContextFollowsTheOverrideElseTheVersion) {
  struct Case {
    std::optional<bool> override;
    AsrModelVersion version;
    bool expected;
  };
  const Case cases[] = {
      {false, AsrModelVersion::v2, false},
      {false, AsrModelVersion::tdtJa, false},
      {false, AsrModelVersion::v3, false},
      {true, AsrModelVersion::v3, true},
      {std::nullopt, AsrModelVersion::v2, true},
      {std::nullopt, AsrModelVersion::tdtCtc110m, true},
      {std::nullopt, AsrModelVersion::tdtJa, true},
      {std::nullopt, AsrModelVersion::v3, false},
      {std::nullopt, AsrModelVersion::redux, false},
      {std::nullopt, AsrModelVersion::phonon2, false},
  };
  for (const Case& c : cases) {
    const ScriptedParakeetModels scripted(c.version);
    ASRConfig config;
    config.melChunkContextOverride = c.override;
    const AsrManager manager(config, scripted.models());
    EXPECT_EQ(manager.usesMelChunkContext(), c.expected) << caseName(c.version);
  }
  EXPECT_TRUE(AsrManager(ASRConfig{}).usesMelChunkContext());
}

TEST(AsrManagerTest, AvailabilityNeedsTheFrontEndTheVersionUses) {
  const ScriptedParakeetModels ctc(AsrModelVersion::tdtCtc110m);
  const ScriptedParakeetModels v3(AsrModelVersion::v3);
  EXPECT_FALSE(AsrManager(ASRConfig{}).isAvailable());
  EXPECT_TRUE(AsrManager(ASRConfig{}, ctc.models()).isAvailable());
  EXPECT_TRUE(AsrManager(ASRConfig{}, v3.models()).isAvailable());
  EXPECT_FALSE(AsrManager(ASRConfig{}, v3.modelsWithoutEncoder()).isAvailable());

  EXPECT_EQ(AsrManager(ASRConfig{}, ctc.models()).isTdtCtc110mModel(), std::optional<bool>(true));
  EXPECT_EQ(AsrManager(ASRConfig{}, v3.models()).isTdtCtc110mModel(), std::nullopt);
  EXPECT_EQ(AsrManager(ASRConfig{}).isTdtCtc110mModel(), std::nullopt);
}

TEST(AsrManagerTest, CleanupKeepsTheVocabularyAndInitializeMakesItReadyAgain) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v3);
  AsrManager manager(ASRConfig{});
  EXPECT_EQ(manager.punctuationTokenIds(), (std::set<int>{7883, 7956, 8020}));
  EXPECT_TRUE(manager.vocabulary()->empty());

  const testing::DebugLogCapture log;
  manager.initialize(scripted.models());
  EXPECT_TRUE(manager.isAvailable());
  EXPECT_EQ(manager.punctuationTokenIds(), (std::set<int>{1, 2, 3}));

  manager.cleanup();
  EXPECT_FALSE(manager.isAvailable());
  EXPECT_FALSE(manager.asrModels().has_value());
  EXPECT_EQ(manager.punctuationTokenIds(), (std::set<int>{1, 2, 3}));
  EXPECT_EQ(manager.vocabulary()->at(8), "\u2581w8");
  TdtDecoderState state(2);
  EXPECT_THROW(manager.transcribeSamples(std::vector<float>(16000), state), ASRError);

  manager.initialize(scripted.models());
  EXPECT_TRUE(manager.isAvailable());
  EXPECT_EQ(log.messages("ASR"),
            (std::vector<std::string>{"Loading AsrManager with provided models",
                                      "AsrManager loaded successfully with provided models",
                                      "AsrManager resources cleaned up",
                                      "Loading AsrManager with provided models",
                                      "AsrManager loaded successfully with provided models"}));
}

TEST(AsrManagerTest, ProgressStreamStartsAtZeroAndTheRelayClampsWhileItIsOpen) {
  AsrManager manager(ASRConfig{});
  ProgressStream stream = manager.progressStream();
  const auto relay = manager.relayProgress();
  relay(0.25);
  relay(1.5);
  relay(-1);
  EXPECT_EQ(stream.tryNext(), 0.0);
  EXPECT_EQ(stream.tryNext(), 0.25);
  EXPECT_EQ(stream.tryNext(), 1.0);
  EXPECT_EQ(stream.tryNext(), 0.0);
  EXPECT_EQ(stream.tryNext(), std::nullopt);
}

TEST(AsrManagerTest, RelayOutlivingItsRecognizerDropsValues) {
  std::function<void(double)> relay;
  {
    AsrManager manager(ASRConfig{});
    relay = manager.relayProgress();
  }
  relay(0.5);  // nothing left to report to; must not crash
}

TEST(AsrManagerTest, LengthPolicyDescriptionsAndRetryOrder) {
  EXPECT_EQ(Policy().description(), "actual");
  EXPECT_EQ(Policy(7).description(), "encoderFull+preprocessorFull+trimmedTail");
  EXPECT_EQ(Policy::preprocessorFull.description(), "preprocessorFull");
  EXPECT_EQ(Policy({Policy::encoderFull, Policy::trimmedTail}).description(),
            "encoderFull+trimmedTail");
  EXPECT_EQ(Policy({Policy::encoderFull, Policy::trimmedTail}).rawValue(), 5);
  std::vector<std::string> order;
  for (const Policy policy : Policy::retryOrder()) order.push_back(policy.description());
  EXPECT_EQ(order,
            (std::vector<std::string>{"encoderFull", "preprocessorFull", "trimmedTail",
                                      "encoderFull+trimmedTail", "preprocessorFull+trimmedTail"}));
}

}  // namespace
}  // namespace corvane
