#include "engine/asr/streaming/sliding_window_asr_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <stdexcept>

#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"
#include "engine/asr/streaming/sliding_window_asr_error.h"
#include "engine/asr/streaming/sliding_window_asr_manager.h"
#include "engine/asr/streaming/streaming_asr_manager.h"

namespace corvane {
namespace sliding_window_asr_session_test {

using testing::ScriptedParakeetModels;

// A streaming engine that records what the session asked of it.
class RecordingEngine : public StreamingAsrManager {
 public:
  explicit RecordingEngine(bool loadFails) : loadFails_(loadFails) {}
  std::string displayName() const override { return "recording"; }
  void loadModels() override {
    if (loadFails_) throw std::runtime_error("no models here");
    ++loads;
  }
  void appendAudio(const platform::audio::PcmBuffer&) override {}
  void processBufferedAudio() override {}
  std::string finish() override { return ""; }
  void reset() override {
    ++resets;
    throw std::runtime_error("reset refused");
  }
  void cleanup() override { ++cleanups; }
  void setPartialTranscriptCallback(PartialTranscriptCallback) override {}
  std::string partialTranscript() const override { return ""; }

  int loads = 0;
  int resets = 0;
  int cleanups = 0;

 private:
  bool loadFails_;
};

class SessionTest : public ::testing::Test {
 protected:
  SlidingWindowAsrSession::ModelLoader loader() {
    return [this] {
      ++modelLoads_;
      if (loadFails_) throw std::runtime_error("download failed");
      return scripted_.models();
    };
  }

  ScriptedParakeetModels scripted_{AsrModelVersion::v2};
  std::atomic<int> modelLoads_{0};
  bool loadFails_ = false;
};

TEST_F(SessionTest, OneRecognizerPerSourceOverModelsLoadedOnce) {
  SlidingWindowAsrSession session(loader());
  const auto microphone =
      session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  const auto again =
      session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::lenient());
  const auto system =
      session.createStream(AudioSource::system, SlidingWindowAsrConfig::defaultConfig());
  EXPECT_EQ(again, microphone);
  EXPECT_EQ(again->config(), SlidingWindowAsrConfig::defaultConfig());
  EXPECT_NE(system, microphone);
  EXPECT_EQ(system->audioSource(), AudioSource::system);
  EXPECT_EQ(modelLoads_, 1);
  EXPECT_EQ(session.activeStreams().size(), 2u);
  EXPECT_EQ(session.getStream(AudioSource::system), system);
}

TEST_F(SessionTest, AnInvalidWindowStoresNothingAndKeepsTheModels) {
  SlidingWindowAsrSession session(loader());
  SlidingWindowAsrConfig tooLong = SlidingWindowAsrConfig::defaultConfig();
  tooLong.leftContextSeconds = 4.0;
  try {
    session.createStream(AudioSource::microphone, tooLong);
    FAIL() << "expected invalidConfiguration";
  } catch (const SlidingWindowAsrError& error) {
    EXPECT_EQ(error.kind(), SlidingWindowAsrErrorKind::invalidConfiguration);
  }
  EXPECT_EQ(session.getStream(AudioSource::microphone), nullptr);
  session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  EXPECT_EQ(modelLoads_, 1);
}

TEST_F(SessionTest, AFailedLoadLeavesTheSessionWithoutModels) {
  SlidingWindowAsrSession session(loader());
  loadFails_ = true;
  EXPECT_THROW(
      session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig()),
      std::runtime_error);
  loadFails_ = false;
  EXPECT_NE(session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig()),
            nullptr);
  EXPECT_EQ(modelLoads_, 2);
}

TEST_F(SessionTest, TwoCallsForOneNewSourceShareOneRecognizer) {
  // Both calls pass the lookup before either stores: the loader lets them go on together.
  std::barrier bothLoading(2);
  SlidingWindowAsrSession session([&] {
    bothLoading.arrive_and_wait();
    return scripted_.models();
  });
  auto first = std::async(std::launch::async, [&] {
    return session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  });
  auto second = std::async(std::launch::async, [&] {
    return session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  });
  const auto a = first.get();
  const auto b = second.get();
  EXPECT_EQ(a, b);
  EXPECT_EQ(session.getStream(AudioSource::microphone), a);
}

TEST_F(SessionTest, RemovingForgetsWithoutStopping) {
  const testing::DebugLogCapture log;
  SlidingWindowAsrSession session(loader());
  session.removeStream(AudioSource::microphone);
  session.removeEngine(AudioSource::microphone);
  EXPECT_EQ(log.messages("SlidingWindowSession"),
            std::vector<std::string>{"Created new SlidingWindowAsrSession"});
  const auto stream =
      session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  session.removeStream(AudioSource::microphone);
  EXPECT_EQ(session.getStream(AudioSource::microphone), nullptr);
  EXPECT_EQ(log.messages("SlidingWindowSession").back(), "Removed stream for source: microphone");
}

TEST_F(SessionTest, EnginesAreBuiltLoadedAndKeptPerSource) {
  std::vector<std::shared_ptr<RecordingEngine>> built;
  bool loadFails = false;
  SlidingWindowAsrSession session(loader(), [&](StreamingModelVariant) {
    built.push_back(std::make_shared<RecordingEngine>(loadFails));
    return built.back();
  });
  loadFails = true;
  EXPECT_THROW(session.createEngine(StreamingModelVariant::parakeetEou160ms, AudioSource::system),
               std::runtime_error);
  EXPECT_EQ(session.getEngine(AudioSource::system), nullptr);
  loadFails = false;
  const auto engine =
      session.createEngine(StreamingModelVariant::parakeetEou160ms, AudioSource::system);
  EXPECT_EQ(session.createEngine(StreamingModelVariant::nemotron560ms, AudioSource::system),
            engine);
  EXPECT_EQ(built.size(), 2u);
  EXPECT_EQ(built.back()->loads, 1);
}

TEST_F(SessionTest, CleanupCancelsResetsAndForgetsEverything) {
  std::shared_ptr<RecordingEngine> engine;
  {
    const testing::DebugLogCapture log;
    SlidingWindowAsrSession fresh(loader());
    fresh.cleanup();
    EXPECT_EQ(log.messages("SlidingWindowSession"),
              (std::vector<std::string>{"Created new SlidingWindowAsrSession",
                                        "Cleaning up SlidingWindowAsrSession...",
                                        "SlidingWindowAsrSession cleanup complete"}));
  }
  SlidingWindowAsrSession session(loader(), [&](StreamingModelVariant) {
    engine = std::make_shared<RecordingEngine>(false);
    return engine;
  });
  const auto stream =
      session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  auto updates = stream->transcriptionUpdates();
  session.createEngine(StreamingModelVariant::parakeetEou160ms, AudioSource::microphone);
  session.cleanup();
  EXPECT_FALSE(updates.next()) << "the recognizer was cancelled";
  EXPECT_EQ(engine->resets, 1) << "a failing reset does not stop the clean-up";
  EXPECT_TRUE(session.activeStreams().empty());
  EXPECT_EQ(session.getEngine(AudioSource::microphone), nullptr);
  session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  EXPECT_EQ(modelLoads_, 2) << "the models are loaded anew";
}

}  // namespace sliding_window_asr_session_test
}  // namespace corvane
