#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/transcription/recording_speech_scores.h"
#include "app/transcription/speech_detector.h"
#include "app/transcription/testing/engine_latch.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "platform/async/thread_event_queue.h"

namespace sayl {
namespace {

using testing::EngineLatch;

// A detector whose recording steps are held on the scoring thread until the test opens the
// latch, and then fail: the recording's scores are of no use, and the speech check would go on
// to read the file on the service's actor.
class HeldStepDetector final : public SpeechDetector {
 public:
  explicit HeldStepDetector(std::shared_ptr<EngineLatch> latch) : latch_(std::move(latch)) {}

  QCoro::Task<std::vector<corvane::VadResult>> processSamples(std::vector<float>) override {
    co_return std::vector<corvane::VadResult>{};
  }
  QCoro::Task<std::vector<corvane::VadResult>> process(std::filesystem::path) override {
    co_return std::vector<corvane::VadResult>{};
  }
  QCoro::Task<corvane::VadStreamResult> processStreamingChunk(std::vector<float>,
                                                              corvane::VadStreamState) override {
    co_return corvane::VadStreamResult{};
  }
  corvane::VadResult scoreStep(std::span<const float>, const corvane::VadState&) override {
    latch_->wait();
    throw std::runtime_error("step failed");
  }

 private:
  std::shared_ptr<EngineLatch> latch_;
};

class ServiceLifetimeTest : public testing::ServiceTest {
 protected:
  void configure(EngineTranscriptionService::Environment& environment) override {
    environment.recordingSpeechScores = scores;
  }

  std::shared_ptr<EngineLatch> latch = std::make_shared<EngineLatch>();
  std::shared_ptr<RecordingSpeechScores> scores = std::make_shared<RecordingSpeechScores>();
};

// The service destroyed while its speech check waits for the last scores of a recording, then
// the scores come and the queue is drained as the application's end drains it: the check ended
// with the service, and goes on to nothing of it.
TEST_F(ServiceLifetimeTest, TheSpeechCheckEndsWithTheServiceAndGoesNoFurther) {
  scores->setDetector(std::make_shared<HeldStepDetector>(latch));
  const std::filesystem::path file = folder / "recording.wav";
  std::shared_ptr<RecordingSampleSink> sink = scores->open(file);
  ASSERT_TRUE(sink);
  sink->append(std::vector<float>(speech_steps::stepSamples, 0.5f));
  sink->finish();
  ASSERT_TRUE(eventually([&] { return latch->waiting() == 1; }, "the step held"));
  const auto detection = start(service().detectSpeech(file, std::nullopt));
  ASSERT_FALSE(detection->isSet());

  destroyService();
  EXPECT_TRUE(detection->isSet());
  EXPECT_TRUE(wasCancelled(*detection));

  latch->open();
  sink.reset();
  // The last owner of the scores joins their thread, whose answer is then queued here.
  scores.reset();
  platform::async::ThreadEventQueue::current()->drain();
}

}  // namespace
}  // namespace sayl
