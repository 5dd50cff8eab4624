#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/transcription/engine_transcription_service.h"
#include "app/transcription/testing/fake_speech_detector.h"
#include "app/transcription/testing/fake_speech_engines.h"
#include "app/transcription/testing/task_outcome.h"
#include "app/transcription/transcription_error.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/audio/audio_file.h"
#include "platform/error/error.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace sayl::testing {

// A transcription service on fake engines, with its own settings file, language hint and
// temporary folder.
class ServiceTest : public ::testing::Test {
 protected:
  static TranscriptionModel corvaneModel(const std::string& name) {
    return {name, TranscriptionProvider::corvane};
  }
  static TranscriptionModel whisperModel(const std::string& name) {
    return {name, TranscriptionProvider::larkspur};
  }
  static inline const TranscriptionModel parakeetV2{"parakeet-tdt-0.6b-v2",
                                                    TranscriptionProvider::corvane};
  static inline const TranscriptionModel parakeetV3{"parakeet-tdt-0.6b-v3",
                                                    TranscriptionProvider::corvane};
  static inline const TranscriptionModel unified{"parakeet-unified-en-0.6b",
                                                 TranscriptionProvider::corvane};
  static inline const TranscriptionModel nemotron{"nemotron-streaming-en",
                                                  TranscriptionProvider::corvane};
  static inline const TranscriptionModel multilingual{"nemotron-multilingual",
                                                      TranscriptionProvider::corvane};
  static inline const TranscriptionModel cohere{"cohere-transcribe",
                                                TranscriptionProvider::corvane};

  EngineTranscriptionService& service() {
    if (!service_) {
      EngineTranscriptionService::Environment environment;
      environment.engines = fakes.engines();
      environment.speechDetector = [this]() -> std::shared_ptr<SpeechDetector> {
        if (!detectorAvailable) throw std::runtime_error("no detector");
        return detector;
      };
      environment.defaults = &defaults;
      environment.languageHint = &hint;
      environment.localeLanguage = [this] { return localeLanguage; };
      environment.corvaneModelsDirectory = folder / "Corvane" / "Models";
      environment.physicalMemory = physicalMemory;
      configure(environment);
      service_ = std::make_unique<EngineTranscriptionService>(std::move(environment));
    }
    return *service_;
  }

  // Changes the service's environment before the service is made.
  virtual void configure(EngineTranscriptionService::Environment&) {}

  // Destroys the service as its owner does, whatever it still waits for.
  void destroyService() { service_.reset(); }

  // Runs an operation to its end.
  template <typename T>
  platform::async::Outcome<T> run(QCoro::Task<T> task) {
    return finishTask(std::move(task));
  }
  template <typename T>
  T value(QCoro::Task<T> task) {
    auto outcome = finishTask(std::move(task));
    EXPECT_TRUE(outcome.isSet());
    return std::move(outcome).take();
  }
  void perform(QCoro::Task<void> task) {
    auto outcome = finishTask(std::move(task));
    ASSERT_TRUE(outcome.isSet());
    outcome.get();
  }
  // Starts an operation and lets it go as far as it can without the engines it waits for.
  template <typename T>
  std::shared_ptr<platform::async::Outcome<T>> start(QCoro::Task<T> task) {
    auto outcome = startTask(std::move(task));
    settleService();
    return outcome;
  }
  // Lets the service's queued work run (a round trip through its actor, twice).
  void settleService() {
    for (int round = 0; round < 3; ++round) {
      auto barrier = startTask(service().liveSessionID());
      platform::testing::requireEvent(platform::testing::waitUntil(
          [&] {
            platform::async::testing::settle();
            return barrier->isSet();
          },
          "a round trip through the service's actor"));
    }
    platform::async::testing::settle();
  }
  template <typename Condition>
  static ::testing::AssertionResult eventually(Condition condition,
                                               std::string_view what = "the condition") {
    return platform::testing::waitUntil(
        [&] {
          platform::async::testing::settle();
          return condition();
        },
        what);
  }

  EngineTranscriptionService::LoadedState state() { return value(service().loadedState()); }

  void load(const TranscriptionModel& model,
            std::optional<std::filesystem::path> folder = std::nullopt) {
    perform(service().loadModel(model, std::move(folder)));
  }

  // The error an outcome ended with, as a TranscriptionError; none otherwise.
  template <typename T>
  static std::optional<TranscriptionError> transcriptionErrorOf(
      const platform::async::Outcome<T>& outcome) {
    try {
      outcome.get();
    } catch (const TranscriptionError& error) {
      return error;
    } catch (...) {
    }
    return std::nullopt;
  }
  template <typename T>
  static bool wasCancelled(const platform::async::Outcome<T>& outcome) {
    try {
      outcome.get();
    } catch (const platform::CancellationError&) {
      return true;
    } catch (...) {
    }
    return false;
  }
  template <typename T>
  static std::string errorText(const platform::async::Outcome<T>& outcome) {
    try {
      outcome.get();
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }

  // A 16 kHz mono float WAV of `frames` samples of `value`.
  std::filesystem::path recording(std::uint32_t frames, float level = 0.1f,
                                  const std::string& name = "recording.wav") {
    const auto path = folder / name;
    platform::audio::AudioFileWriter writer(path, {}, true);
    if (frames > 0) {
      auto buffer = platform::audio::PcmBuffer::make(writer.processingFormat(), frames);
      buffer->setFrameLength(frames);
      std::fill_n(buffer->channelData(0), frames, level);
      writer.write(*buffer);
    }
    writer.close();
    return path;
  }

  platform::testing::TemporaryFolder folder;
  platform::store::UserDefaults defaults{folder / "defaults.json"};
  std::string localeLanguage = "en";
  TranscriptionLanguageHint hint{[this] { return localeLanguage; }};
  std::uint64_t physicalMemory = 16'000'000'000;
  FakeSpeechEngines fakes;
  std::shared_ptr<FakeSpeechDetector> detector = std::make_shared<FakeSpeechDetector>();
  bool detectorAvailable = true;

 private:
  std::unique_ptr<EngineTranscriptionService> service_;

 protected:
  void TearDown() override { service_.reset(); }
};

}  // namespace sayl::testing
