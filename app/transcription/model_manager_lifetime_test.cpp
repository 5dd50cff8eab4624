#include <exception>
#include <functional>
#include <ostream>
#include <string>

#include "app/common/testing/finished_task.h"
#include "app/transcription/model_manager_test_fixture.h"
#include "platform/async/one_shot.h"
#include "platform/async/thread_event_queue.h"
#include "platform/clock/clock.h"
#include "platform/error/error.h"

namespace sayl {
namespace {

using platform::async::DetachedTask;
using platform::async::OneShot;
using platform::clock::seconds;
using sayl::testing::errorOf;
using platform::isCancellation;

// Whether a model is loaded, answered only when the test opens the gate.
class HeldModelUsage final : public ModelUsage {
 public:
  bool isRecording() const override { return false; }
  QCoro::Task<bool> hasLoadedModel(TranscriptionModel) override {
    co_await gate.value();
    co_return false;
  }
  QCoro::Task<void> unloadModel() override { co_return; }

  OneShot<void> gate;
};

// Public, for the rows of the table to begin their waits with.
class ModelManagerLifetimeTest : public sayl::testing::ModelManagerFixture {
 public:
  using ModelManagerFixture::clock;
  using ModelManagerFixture::manager;
  using ModelManagerFixture::start;
  using ModelManagerFixture::transfers;

  DetachedTask<void> run(std::function<QCoro::Task<void>()> work) {
    auto task = DetachedTask<void>::start(std::move(work));
    platform::async::testing::settle();
    return task;
  }
  DetachedTask<void> download(const std::string& name) {
    return run([this, name] { return manager->startModelDownload(name); });
  }

  // The late answers: the transfer's, the model usage's and the clock's.
  void answerLate() {
    gate.trySet();
    usage.gate.trySet();
    clock.advanceTo(clock.now() + seconds(60));
  }

  OneShot<void> gate;
  HeldModelUsage usage;
};

struct PendingWait {
  const char* name;
  std::function<DetachedTask<void>(ModelManagerLifetimeTest&)> begin;
};

void PrintTo(const PendingWait& row, std::ostream* out) { *out << row.name; }

class ModelManagerPendingWaitTest : public ModelManagerLifetimeTest,
                                    public ::testing::WithParamInterface<PendingWait> {};

// The manager destroyed while the wait is pending, then the answer comes and the queue is drained
// as the application's end drains it: the wait ended with the manager, and the late answer
// reaches nobody.
TEST_P(ModelManagerPendingWaitTest, EndsWithTheManagerAndDropsTheLateAnswer) {
  start();
  DetachedTask<void> wait = GetParam().begin(*this);
  ASSERT_FALSE(wait.isFinished());

  manager.reset();
  EXPECT_TRUE(wait.isFinished());
  EXPECT_TRUE(isCancellation(errorOf(wait)));

  answerLate();
  platform::async::ThreadEventQueue::current()->drain();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ModelManagerPendingWaitTest,
    ::testing::Values(PendingWait{"TheSpeechEngineTransfer",
                                  [](ModelManagerLifetimeTest& test) {
                                    test.transfers.corvane =
                                        [gate = test.gate](CatalogueModel,
                                                           ModelManager&) -> QCoro::Task<void> {
                                      co_await gate.value();
                                    };
                                    return test.download("nemotron-streaming");
                                  }},
                      PendingWait{"TheWhisperAttempt",
                                  [](ModelManagerLifetimeTest& test) {
                                    test.transfers.whisper =
                                        [gate = test.gate](CatalogueModel, ModelManager&,
                                                           std::stop_token) -> QCoro::Task<void> {
                                      co_await gate.value();
                                    };
                                    return test.download("openai_whisper-base");
                                  }},
                      PendingWait{"ThePauseBeforeTheNextAttempt",
                                  [](ModelManagerLifetimeTest& test) {
                                    test.transfers.whisper =
                                        [](CatalogueModel, ModelManager&,
                                           std::stop_token) -> QCoro::Task<void> {
                                      throw platform::Error("the hub is out of reach");
                                      co_return;
                                    };
                                    return test.download("openai_whisper-base");
                                  }},
                      PendingWait{"TheLoadedModelCheck",
                                  [](ModelManagerLifetimeTest& test) {
                                    test.manager->setModelUsage(&test.usage);
                                    return test.run([&test] {
                                      return test.manager->deleteModel("nemotron-streaming");
                                    });
                                  }}),
    [](const ::testing::TestParamInfo<PendingWait>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace sayl
