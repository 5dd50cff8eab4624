#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/transcription/silent_buffer.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "platform/error/error.h"

namespace sayl {
namespace {

using testing::EngineLatch;
using LiveEngineTest = testing::ServiceTest;

TEST_F(LiveEngineTest, ALiveModelIsBuiltWarmedUpWithSilenceAndReset) {
  load(unified);

  EXPECT_EQ(fakes.calls(), (std::vector<std::string>{
                               "unified.make 70_7_7 int8=1", "unified.downloadAndLoadModels",
                               "unified.appendAudio 24000", "unified.finish", "unified.reset"}));
  EXPECT_EQ(state().liveEngine, LiveEngine::Kind::unified);
  EXPECT_TRUE(service().hasLoadedModel(unified));
}

TEST_F(LiveEngineTest, EachLiveKindIsBuiltWithItsOwnSteps) {
  load(nemotron);
  EXPECT_EQ(fakes.calls(),
            (std::vector<std::string>{"nemotron.make 1120", "nemotron.downloadAndLoadModels",
                                      "nemotron.processAudio 24000", "nemotron.finish",
                                      "nemotron.reset"}));
  fakes.clearCalls();

  load(multilingual);
  EXPECT_EQ(fakes.calls(), (std::vector<std::string>{
                               "nemotron.cleanup", "multilingual.downloadVariant auto 2240",
                               "multilingual.loadModels /models/nemotron-multilingual",
                               "multilingual.loadSharedModels", "multilingual.processAudio 24000",
                               "multilingual.flush", "multilingual.reset"}));
  EXPECT_EQ(state().liveEngine, LiveEngine::Kind::multilingual);
}

TEST_F(LiveEngineTest, AWarmUpWhoseFeedFailsStillLoadsAResetEngine) {
  fakes.streaming().failing = {"append"};
  load(unified);

  EXPECT_TRUE(service().hasLoadedModel(unified));
  EXPECT_TRUE(fakes.callsStartingWith("unified.finish").empty());
  EXPECT_EQ(fakes.callsStartingWith("unified.reset").size(), 1u);
}

TEST_F(LiveEngineTest, AFailedBuildReachesTheCallerUnchangedAndLeavesNoEngine) {
  fakes.streaming().failing = {"load"};
  const auto outcome = run(service().loadModel(unified, std::nullopt));

  EXPECT_EQ(errorText(outcome), "unified.load failed");
  const auto after = state();
  EXPECT_FALSE(after.liveEngine.has_value());
  EXPECT_FALSE(after.liveEngineLoading);
  EXPECT_FALSE(after.currentModel.has_value());
}

TEST_F(LiveEngineTest, ASessionOpenedDuringTheLoadJoinsItAndGetsTheSameEngine) {
  fakes.streaming().loadLatch = std::make_shared<EngineLatch>();
  auto loading = start(service().loadModel(unified, std::nullopt));
  ASSERT_TRUE(eventually([&] { return fakes.streaming().loadLatch->waiting() == 1; }));
  auto opening = start(service().openLiveSession(std::nullopt, {}));
  settleService();
  EXPECT_FALSE(opening->isSet());

  fakes.streaming().loadLatch->open();
  ASSERT_TRUE(eventually([&] { return loading->isSet() && opening->isSet(); }));

  EXPECT_NO_THROW(loading->get());
  EXPECT_NO_THROW(opening->get());
  EXPECT_EQ(fakes.callsStartingWith("unified.make").size(), 1u);
  EXPECT_EQ(state().liveEngine, LiveEngine::Kind::unified);
  EXPECT_TRUE(value(service().liveSessionActive()));
}

// A load that an unload overtook must not bring its engine back once it finishes.
TEST_F(LiveEngineTest, ALoadThatFinishesAfterAnUnloadStoresNothing) {
  fakes.streaming().loadLatch = std::make_shared<EngineLatch>();
  auto loading = start(service().loadModel(unified, std::nullopt));
  ASSERT_TRUE(eventually([&] { return fakes.streaming().loadLatch->waiting() == 1; }));
  auto unloading = start(service().unloadModel());
  settleService();
  EXPECT_FALSE(unloading->isSet());

  fakes.streaming().loadLatch->open();
  ASSERT_TRUE(eventually([&] { return loading->isSet() && unloading->isSet(); }));

  EXPECT_FALSE(errorText(*loading).empty());
  const auto after = state();
  EXPECT_FALSE(after.liveEngine.has_value());
  EXPECT_FALSE(after.liveEngineLoading);
  EXPECT_FALSE(after.isModelLoaded);
  EXPECT_FALSE(service().hasLoadedModel(unified));
}

TEST(SilentBufferTest, HoldsSecondsOfZeroSamplesAtSixteenKilohertz) {
  const auto buffer = makeSilentBuffer(1.5);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->frameLength(), 24000u);
  EXPECT_EQ(buffer->frameCapacity(), 24000u);
  EXPECT_EQ(buffer->sampleRate(), 16000);
  EXPECT_EQ(buffer->channelCount(), 1u);
  for (const float sample : buffer->samples(0)) ASSERT_EQ(sample, 0.0f);
  EXPECT_EQ(makeSilentBuffer(0), nullptr);
}

}  // namespace
}  // namespace sayl
