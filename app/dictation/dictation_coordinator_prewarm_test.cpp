#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/common/testing/finished_task.h"
#include "app/dictation/dictation_coordinator.h"
#include "app/dictation/testing/coordinator_fixture.h"

namespace sayl {
namespace {

constexpr const char* skipped = "Prewarm skipped: no downloaded model selected";

class DictationCoordinatorPrewarmTest : public testing::CoordinatorFixture {
 protected:
  void SetUp() override {
    CoordinatorFixture::SetUp();
    makeCoordinator();
  }

  platform::async::DetachedTask<void> prewarm() {
    auto task = platform::async::DetachedTask<void>::start(
        [this] { return coordinator->prewarmSelectedModel(); });
    platform::async::testing::settle();
    return task;
  }

  bool loggedPrefix(const std::string& prefix) const {
    const auto records = logs.records();
    return std::any_of(records.begin(), records.end(),
                       [&](const auto& record) { return record.message.starts_with(prefix); });
  }
};

TEST_F(DictationCoordinatorPrewarmTest, WaitsForTheCatalogueThenLoadsModelAndDetector) {
  models.initializing = true;
  service->loadGate.emplace();
  const auto task = prewarm();

  after(0.2);
  EXPECT_TRUE(service->loads.empty()) << "nothing loads while the catalogue is read";
  models.initializing = false;
  after(0.05);
  ASSERT_EQ(service->loads.size(), 1u);
  EXPECT_EQ(service->speechDetectorLoads, 0) << "the detector never loads alongside the model";

  after(2);
  service->loadGate->trySet();
  platform::async::testing::settle();
  EXPECT_TRUE(task.isFinished());
  EXPECT_TRUE(logged("Prewarmed model parakeet-tdt-0.6b-v2 in 2.0 seconds"));
  EXPECT_EQ(service->loadsEndedAtSpeechDetectorLoad, std::vector<int>{1});
}

TEST_F(DictationCoordinatorPrewarmTest, SkipsWithoutADownloadedSelection) {
  for (const bool selected : {false, true}) {
    if (selected) {
      models.select("nemotron-streaming", /*downloaded=*/false);
    } else {
      models.selection.selected.reset();
    }
    prewarm();
  }
  EXPECT_EQ(logCount(skipped), 2);
  EXPECT_TRUE(service->loads.empty());
  EXPECT_EQ(service->speechDetectorLoads, 0);
}

TEST_F(DictationCoordinatorPrewarmTest, LoadedModelIsReportedAtOnceAndTheDetectorLoadsAgain) {
  service->loaded = TranscriptionModel{"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane};
  prewarm();

  EXPECT_TRUE(service->loads.empty());
  EXPECT_TRUE(logged("Prewarmed model parakeet-tdt-0.6b-v2 in 0.0 seconds"));
  EXPECT_EQ(service->speechDetectorLoads, 1);
}

TEST_F(DictationCoordinatorPrewarmTest, FailedLoadIsLoggedAndTheDetectorStillLoads) {
  service->loadFailure = std::make_exception_ptr(std::runtime_error("no room"));
  const auto task = prewarm();

  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(testing::errorOf(task), nullptr) << "a prewarm never throws";
  EXPECT_TRUE(loggedPrefix("Prewarm failed for parakeet-tdt-0.6b-v2: "));
  EXPECT_EQ(service->speechDetectorLoads, 1);
}

TEST_F(DictationCoordinatorPrewarmTest, SelectionChangePrewarmsTheNewModel) {
  ASSERT_TRUE(models.onSelectionChanged);
  models.select("nemotron-streaming");
  models.onSelectionChanged();
  platform::async::testing::settle();

  ASSERT_EQ(service->loads.size(), 1u);
  EXPECT_EQ(service->loads.at(0).first.internalName, "nemotron-streaming");
  EXPECT_EQ(coordinator->indicatorStatus(), DictationIndicatorStatus::hidden)
      << "a prewarm changes no coordinator field";
}

}  // namespace
}  // namespace sayl
