#include <QVariant>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/testing/finished_task.h"
#include "app/recording/recording_controller.h"
#include "app/recording/recording_controller_error.h"
#include "app/recording/testing/fake_model_selection.h"
#include "app/recording/testing/recording_controller_fixture.h"
#include "platform/error/error.h"

namespace sayl {
namespace {

using namespace std::chrono_literals;
using sayl::testing::endedWith;
using sayl::testing::errorOf;
using sayl::testing::valueOf;

const SelectedModel kParakeet{{"parakeet-tdt-0.6b-v3", TranscriptionProvider::corvane},
                              "Parakeet TDT 0.6B v3",
                              "Fast multilingual",
                              true};
const SelectedModel kWhisper{{"openai_whisper-large-v3", TranscriptionProvider::larkspur},
                             "Whisper Large v3",
                             "Most accurate",
                             true};

class ModelLoadTest : public sayl::testing::RecordingControllerFixture {
 protected:
  void SetUp() override {
    RecordingControllerFixture::SetUp();
    makeController();
  }

  platform::async::DetachedTask<TranscriptionModel> ensureLoaded() {
    return run<TranscriptionModel>([this] { return controller->ensureModelLoaded(models); });
  }

  sayl::testing::FakeModelSelection models;
};

TEST_F(ModelLoadTest, ALoadedModelIsAnsweredWithoutCountingOrRefreshing) {
  models.selected = kParakeet;
  service->loaded = kParakeet.model;

  EXPECT_EQ(valueOf(ensureLoaded()), kParakeet.model);
  EXPECT_EQ(models.catalogueLoads, 0);
  EXPECT_EQ(controller->lastLoadID(), 0);
  EXPECT_TRUE(service->loads.empty());
}

TEST_F(ModelLoadTest, ADownloadedModelIsLoadedAndCountedWhileItLoads) {
  models.selected = kParakeet;
  service->loadGate.emplace();

  auto loading = ensureLoaded();

  EXPECT_EQ(models.catalogueLoads, 1);
  EXPECT_EQ(controller->lastLoadID(), 1);
  EXPECT_EQ(controller->modelLoads(), std::set<int>{1});
  EXPECT_TRUE(controller->isLoadingModel());
  service->loadGate->trySet();
  platform::async::testing::settle();

  EXPECT_EQ(valueOf(loading), kParakeet.model);
  EXPECT_TRUE(controller->modelLoads().empty());
  ASSERT_EQ(service->loads.size(), 1u);
  EXPECT_EQ(service->loads[0].second, std::nullopt) << "no folder for the speech engine";
}

TEST_F(ModelLoadTest, AWhisperModelLoadsFromItsFolder) {
  models.selected = kWhisper;
  models.whisperFolders[kWhisper.model.internalName] = "/models/whisper-large-v3";

  EXPECT_EQ(valueOf(ensureLoaded()), kWhisper.model);
  ASSERT_EQ(service->loads.size(), 1u);
  EXPECT_EQ(service->loads[0].second, std::filesystem::path("/models/whisper-large-v3"));
}

struct RefusalCase {
  const char* name;
  std::optional<SelectedModel> selected;
  bool friendlyNames;
  RecordingControllerErrorKind kind;
  const char* description;
};

// Names the case in test output.
void PrintTo(const RefusalCase& testCase, std::ostream* out) { *out << testCase.name; }

class ModelLoadRefusalTest : public ModelLoadTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

SelectedModel notDownloaded(SelectedModel model) {
  model.isDownloaded = false;
  return model;
}

TEST_P(ModelLoadRefusalTest, RefusesAfterOneCatalogueRefresh) {
  models.selected = GetParam().selected;
  models.friendlyNames = GetParam().friendlyNames;

  auto loading = ensureLoaded();

  ASSERT_TRUE(endedWith<RecordingControllerError>(loading));
  try {
    std::rethrow_exception(errorOf(loading));
  } catch (const RecordingControllerError& error) {
    EXPECT_EQ(error.kind(), GetParam().kind);
    EXPECT_STREQ(error.what(), GetParam().description);
  }
  EXPECT_EQ(models.catalogueLoads, 1);
  EXPECT_EQ(controller->lastLoadID(), 0);
  EXPECT_TRUE(service->loads.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelLoadRefusalTest,
    ::testing::Values(RefusalCase{"NothingSelected", std::nullopt, false,
                                  RecordingControllerErrorKind::noModelSelected,
                                  "No transcription model selected"},
                      RefusalCase{"NotDownloadedByDisplayName", notDownloaded(kParakeet), false,
                                  RecordingControllerErrorKind::modelNotDownloaded,
                                  "Model \"Parakeet TDT 0.6B v3\" is not downloaded"},
                      RefusalCase{"NotDownloadedByFriendlyName", notDownloaded(kParakeet), true,
                                  RecordingControllerErrorKind::modelNotDownloaded,
                                  "Model \"Fast multilingual\" is not downloaded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelLoadTest, AFailedLoadIsNoLongerCountedAndItsErrorPassesUnchanged) {
  models.selected = kParakeet;
  service->loadFailure = std::make_exception_ptr(std::runtime_error("model file damaged"));

  auto loading = ensureLoaded();

  EXPECT_TRUE(endedWith<std::runtime_error>(loading));
  EXPECT_TRUE(controller->modelLoads().empty());
  EXPECT_EQ(controller->lastLoadID(), 1);
}

// The application quitting mid-load: the load ends after the controller went, and the waiting
// caller learns of a cancellation instead of the controller being touched after it was freed.
TEST_F(ModelLoadTest, ALoadThatEndsAfterTheControllerWentIsCancelled) {
  models.selected = kParakeet;
  service->loadGate.emplace();
  auto loading = ensureLoaded();
  ASSERT_FALSE(loading.isFinished());

  auto gate = *service->loadGate;
  controller.reset();  // with the service and the recorder it owns
  service = nullptr;
  recorder = nullptr;
  gate.trySet();
  platform::async::testing::settle();

  EXPECT_TRUE(endedWith<platform::CancellationError>(loading));
  // The fixture's teardown has no recorder to release; the load's hang watch still waits.
  platform::async::testing::advanceAndSettle(clock, std::chrono::hours(1));
}

TEST_F(ModelLoadTest, EveryNewLoadIdentifierIsAnnounced) {
  std::vector<int> announced;
  QObject::connect(controller.get(), &RecordingController::lastLoadIDChanged,
                   [&] { announced.push_back(controller->property("lastLoadID").toInt()); });
  models.selected = kParakeet;

  valueOf(ensureLoaded());
  controller->beginModelLoad();
  service->loaded = kParakeet.model;
  valueOf(ensureLoaded());  // already loaded: no new identifier

  EXPECT_EQ(announced, (std::vector<int>{1, 2}));
}

TEST_F(ModelLoadTest, OverlappingLoadsCountIndependently) {
  models.selected = kParakeet;
  const int first = controller->beginModelLoad();
  const int second = controller->beginModelLoad();

  EXPECT_EQ(second, first + 1);
  controller->endModelLoad(first);
  EXPECT_EQ(controller->modelLoads(), std::set<int>{second});
  controller->endModelLoad(first);
  controller->endModelLoad(second);
  EXPECT_TRUE(controller->modelLoads().empty());
}

// The hang watch counts awake time only: the suspending clock stands still while asleep.
class ModelLoadHangTest : public ModelLoadTest {
 protected:
  void SetUp() override {
    ownSuspending = std::make_unique<platform::clock::VirtualClock>();
    ModelLoadTest::SetUp();
  }
};

TEST_F(ModelLoadHangTest, ALoadPastTenMinutesOfAwakeTimeIsGivenUpOnce) {
  const char* hung = "A model load passed 600s; treating it as hung";
  const int id = controller->beginModelLoad();

  advance(std::chrono::hours(1));  // asleep: only the continuous clock moves
  EXPECT_EQ(controller->modelLoads(), std::set<int>{id});
  platform::async::testing::advanceAndSettle(*ownSuspending, 599s);
  EXPECT_EQ(controller->modelLoads(), std::set<int>{id});
  platform::async::testing::advanceAndSettle(*ownSuspending, 1s);

  EXPECT_TRUE(controller->modelLoads().empty());
  EXPECT_EQ(logCount(hung), 1);
  controller->endModelLoad(id);
  EXPECT_EQ(logCount(hung), 1);
}

TEST_F(ModelLoadHangTest, AnEndedLoadsWatchWakesQuietly) {
  controller->endModelLoad(controller->beginModelLoad());

  platform::async::testing::advanceAndSettle(*ownSuspending, 600s);

  EXPECT_EQ(logCount("A model load passed 600s; treating it as hung"), 0);
  EXPECT_TRUE(controller->modelLoads().empty());
}

}  // namespace
}  // namespace sayl
