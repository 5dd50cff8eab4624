#include "engine/diarization/offline/offline_segmentation_processor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <optional>

#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/testing/clustering_reference.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/array_audio_sample_source.h"
#include "platform/error/error.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::offline_segmentation_processor_test {
namespace {

using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;
using Scores = std::vector<std::vector<float>>;  // frames × classes, the same for every window

// A segmentation model that records the windows it is sent and answers `scores` for each (at
// most `answers` windows a call, and as [frames, classes] when `flat`).
class ScriptedSegmentation {
 public:
  explicit ScriptedSegmentation(Scores scores, std::int64_t answers = 0, bool flat = false,
                                const char* outputName = "segments") {
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("audio", {-1, 1, -1}, MLMultiArrayDataType::float32)};
    scripted_ = std::make_unique<ScriptedModel>(
        folder_.path() / "Segmentation.mlmodelc", description, [=, this](const auto& input, auto*) {
          const MLMultiArray& audio = inputArray(input, "audio");
          const std::int64_t batch = audio.shape()[0];
          const std::int64_t length = audio.shape()[2];
          batches_.push_back(batch);
          for (std::int64_t b = 0; b < batch; ++b) {
            std::vector<float>& row = windows_.emplace_back(static_cast<std::size_t>(length));
            for (std::int64_t i = 0; i < length; ++i) {
              const std::int64_t at[] = {b, 0, i};
              row[static_cast<std::size_t>(i)] = static_cast<float>(audio.value(at));
            }
          }
          const std::int64_t answered = answers > 0 ? std::min(batch, answers) : batch;
          const auto frames = static_cast<std::int64_t>(scores.size());
          const auto classes = static_cast<std::int64_t>(scores[0].size());
          auto output = flat
                            ? MLMultiArray::create({frames, classes}, MLMultiArrayDataType::float32)
                            : MLMultiArray::create({answered, frames, classes},
                                                   MLMultiArrayDataType::float32);
          for (std::int64_t i = 0; i < output->count(); ++i) {
            const std::int64_t f = (i / classes) % frames;
            output->setValue(
                i, scores[static_cast<std::size_t>(f)][static_cast<std::size_t>(i % classes)]);
          }
          return ScriptedOutputs{{outputName, output}};
        });
    model_ = platform::ml::MLModel::load(folder_.path() / "Segmentation.mlmodelc");
  }

  const platform::ml::MLModel& model() const { return *model_; }
  // Batch sizes of every call after the warm-up.
  std::vector<std::int64_t> batches() const { return {batches_.begin() + 1, batches_.end()}; }
  const std::vector<float>& window(std::size_t i) const { return windows_.at(i + 1); }
  std::size_t calls() const { return batches_.size(); }

 private:
  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<ScriptedModel> scripted_;
  std::shared_ptr<platform::ml::MLModel> model_;
  std::vector<std::int64_t> batches_;
  std::vector<std::vector<float>> windows_;
};

Scores oneHot(std::vector<int> winners, int classes = 7) {
  Scores scores;
  for (const int winner : winners) {
    std::vector<float> row(static_cast<std::size_t>(classes), 0.0f);
    if (winner >= 0) row[static_cast<std::size_t>(winner)] = 5.0f;
    scores.push_back(row);
  }
  return scores;
}

// Sample i holds i / 1e6, so a window shows where it was read.
std::vector<float> numberedSamples(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<float>(static_cast<double>(i) * 1e-6);
  return samples;
}

OfflineDiarizerConfig::Segmentation oneSecondWindows(double stepRatio = 0.2) {
  OfflineDiarizerConfig::Segmentation config;
  config.windowDurationSeconds = 1.0;
  config.stepRatio = stepRatio;
  return config;
}

TEST(OfflineSegmentationProcessorTest, WindowsTheRecordingInBatchesOfThirtyTwo) {
  struct Case {
    std::size_t samples;
    double stepRatio;
    std::vector<std::int64_t> batches;
  };
  const Case cases[] = {{60 * 16000 / 10, 0.2, {30}},  // 6 s of 1 s windows every 0.2 s
                        {20 * 16000, 0.2, {32, 32, 32, 4}},
                        {1000, 0.2, {1}},
                        {5 * 16000, 1.0, {5}}};
  for (const Case& c : cases) {
    const ScriptedSegmentation segmentation(oneHot({1, 0}));
    const ArrayAudioSampleSource source(numberedSamples(c.samples));
    OfflineSegmentationProcessor processor;
    const auto output =
        processor.process(source, segmentation.model(), oneSecondWindows(c.stepRatio));
    EXPECT_EQ(segmentation.batches(), c.batches) << c.samples;
    const auto step = static_cast<std::size_t>(16000 * c.stepRatio);
    ASSERT_EQ(output.numChunks, static_cast<std::int64_t>((c.samples + step - 1) / step));
    for (std::int64_t w = 0; w < output.numChunks; ++w) {
      const std::size_t start = static_cast<std::size_t>(w) * step;
      EXPECT_DOUBLE_EQ(output.chunkOffsets[w], static_cast<double>(start) / 16000.0);
      const std::vector<float>& window = segmentation.window(static_cast<std::size_t>(w));
      for (std::size_t i = 0; i < window.size(); i += 997) {
        const float expected =
            start + i < c.samples ? static_cast<float>((start + i) * 1e-6) : 0.0f;
        ASSERT_EQ(window[i], expected) << "window " << w << " sample " << i;
      }
      ASSERT_EQ(window.back(),
                start + 15999 < c.samples ? static_cast<float>((start + 15999) * 1e-6) : 0.0f);
    }
    EXPECT_EQ(output.numFrames, 2);
    EXPECT_DOUBLE_EQ(output.frameDuration, 0.5);
    EXPECT_EQ(output.numSpeakers, 3);
  }
}

TEST(OfflineSegmentationProcessorTest, DecodesPowersetClassesIntoLocalSpeakers) {
  platform::log::ScopedCaptureSink sink;
  const ScriptedSegmentation seven(oneHot({5, 0, 3, -1}));
  const ScriptedSegmentation nine(oneHot({7, 8}, 9));
  const ArrayAudioSampleSource source(std::vector<float>(16000, 0.1f));
  OfflineSegmentationProcessor processor;
  const auto decoded = processor.process(source, seven.model(), oneSecondWindows());
  EXPECT_EQ(
      decoded.speakerWeights[0],
      (Scores{{1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}))
      << "an all-equal row is nobody";
  const ArrayAudioSampleSource eightSeconds(std::vector<float>(8 * 16000, 0.1f));
  const auto wide =
      OfflineSegmentationProcessor().process(eightSeconds, nine.model(), oneSecondWindows());
  EXPECT_EQ(wide.speakerWeights[0], (Scores{{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}}));
  int errors = 0;
  for (const auto& record : sink.records()) {
    errors += record.message ==
              "Segmentation model returned 9 classes but only 8 powerset entries available";
  }
  EXPECT_EQ(errors, 2);  // one per batch of 32 and 8 windows
}

TEST(OfflineSegmentationProcessorTest, LogProbabilitiesMatchScipysLogSoftmax) {
  platform::testing::TemporaryFolder folder;
  const auto reference = testing::clusteringReference(folder.path(), "logsoftmax", 4, {"12", "7"});
  Scores scores;
  for (const auto& row : reference.at("scores")) scores.emplace_back(row.begin(), row.end());
  const ScriptedSegmentation segmentation(scores);
  const ArrayAudioSampleSource source(std::vector<float>(1000, 0.1f));
  const auto output =
      OfflineSegmentationProcessor().process(source, segmentation.model(), oneSecondWindows());
  const auto& expected = reference.at("logprobs");
  for (std::size_t f = 0; f < expected.size(); ++f) {
    for (std::size_t k = 0; k < expected[f].size(); ++k) {
      EXPECT_NEAR(output.logProbs[0][f][k], expected[f][k], 2e-6) << f << ", " << k;
    }
  }
}

TEST(OfflineSegmentationProcessorTest, AHandlerThatHasEnoughIsNotCalledAgain) {
  const ScriptedSegmentation segmentation(oneHot({1}));
  const ArrayAudioSampleSource source(std::vector<float>(3 * 16000, 0.1f));
  int calls = 0;
  const auto output = OfflineSegmentationProcessor().process(
      source, segmentation.model(), oneSecondWindows(), [&](const SegmentationChunk& chunk) {
        ++calls;
        EXPECT_EQ(chunk.chunkIndex, 0);
        return true;
      });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(output.numChunks, 15);
}

// Standard error on a device that refuses every write, for the object's life.
class RefusingStandardError {
 public:
  RefusingStandardError() : saved_(::dup(STDERR_FILENO)) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) return;
    refusing_ = ::dup2(full, STDERR_FILENO) == STDERR_FILENO;
    ::close(full);
  }
  ~RefusingStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  RefusingStandardError(const RefusingStandardError&) = delete;
  RefusingStandardError& operator=(const RefusingStandardError&) = delete;

  bool refusing() const { return refusing_; }

 private:
  int saved_;
  bool refusing_ = false;
};

// Each model call is marked in the segmentation's own log, and a profiling line that standard
// error refuses is reported there too, not under another component's name.
// Debug lines on, captured, for the object's life.
class DebugLog {
 public:
  DebugLog() : saved_(platform::log::logSettings()), mirrored_(AppLogger::mirrorsToConsole()) {
    platform::log::setLogSettings({platform::log::Level::debug, false, false});
    AppLogger::setMirrorsToConsole(false);
    sink_.emplace();
  }
  ~DebugLog() {
    sink_.reset();
    AppLogger::setMirrorsToConsole(mirrored_);
    platform::log::setLogSettings(saved_);
  }
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  std::vector<platform::log::LogRecord> records() const { return sink_->records(); }

 private:
  platform::log::LogSettings saved_;
  bool mirrored_;
  std::optional<platform::log::ScopedCaptureSink> sink_;
};

TEST(OfflineSegmentationProcessorTest, MarksEachPredictionAndReportsItsOwnFailedProfilingWrite) {
  const DebugLog log;
  const ScriptedSegmentation segmentation(oneHot({1, 0}));
  const ArrayAudioSampleSource source(numberedSamples(20 * 16000));
  {
    const RefusingStandardError refusing;
    if (!refusing.refusing()) GTEST_SKIP() << "/dev/full cannot take standard error here";
    OfflineSegmentationProcessor().process(source, segmentation.model(), oneSecondWindows());
  }
  const std::vector<platform::log::LogRecord> records = log.records();

  std::vector<std::string> marks;
  std::vector<platform::log::LogRecord> failures;
  for (const auto& record : records) {
    if (record.message.starts_with("Segmentation Model Prediction")) {
      EXPECT_EQ(record.category, "OfflineSegmentation");
      EXPECT_EQ(record.level, platform::log::Level::debug);
      marks.push_back(record.message.substr(30));
    }
    if (record.message.starts_with("Failed to write profiling log: ")) failures.push_back(record);
  }
  // Four batches of 32, 32, 32 and 4 windows.
  EXPECT_EQ(marks, (std::vector<std::string>{"begins", "ends", "begins", "ends", "begins", "ends",
                                             "begins", "ends"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].category, "OfflineSegmentation");
  EXPECT_EQ(failures[0].level, platform::log::Level::error);  // where warnings go
}

TEST(OfflineSegmentationProcessorTest, WindowsTheModelDidNotAnswerAreAskedForAgain) {
  for (const bool flat : {false, true}) {
    const ScriptedSegmentation segmentation(oneHot({1}), 3, flat);
    const ArrayAudioSampleSource source(numberedSamples(2 * 16000));
    std::vector<double> offsets;
    const auto output = OfflineSegmentationProcessor().process(
        source, segmentation.model(), oneSecondWindows(), [&](const SegmentationChunk& chunk) {
          offsets.push_back(chunk.chunkOffsetSeconds);
          return false;
        });
    ASSERT_EQ(output.numChunks, 10) << "flat " << flat;
    ASSERT_EQ(offsets.size(), 10u);
    for (std::size_t w = 0; w < 10; ++w) EXPECT_DOUBLE_EQ(offsets[w], 0.2 * static_cast<double>(w));
  }
}

TEST(OfflineSegmentationProcessorTest, RefusesWhatItCannotSegment) {
  const ScriptedSegmentation good(oneHot({1}));
  const ScriptedSegmentation unnamed(oneHot({1}), 0, false, "other");
  const ArrayAudioSampleSource empty(std::vector<float>{});
  const ArrayAudioSampleSource source(std::vector<float>(1000, 0.1f));
  try {
    OfflineSegmentationProcessor().process(empty, good.model(), oneSecondWindows());
    ADD_FAILURE() << "segmented nothing";
  } catch (const OfflineDiarizationError& error) {
    EXPECT_EQ(error.kind(), OfflineDiarizationErrorKind::noSpeechDetected);
  }
  EXPECT_EQ(good.calls(), 0u) << "not even the warm-up";
  // Any multi-array output will do when neither expected name is there.
  EXPECT_EQ(
      OfflineSegmentationProcessor().process(source, unnamed.model(), oneSecondWindows()).numChunks,
      1);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(OfflineSegmentationProcessor().process(source, good.model(), oneSecondWindows(), {},
                                                      stop.get_token()),
               platform::CancellationError);
}

}  // namespace
}  // namespace corvane::offline_segmentation_processor_test
