#include "app/transcription/recording_speech_scores.h"

#include <algorithm>
#include <exception>
#include <span>

#include "platform/async/serial_executor.h"

namespace sayl {

// Touched on the scoring thread only.
struct RecordingSpeechScores::Recording {
  explicit Recording(std::shared_ptr<SpeechDetector> detector) : detector(std::move(detector)) {}

  void add(std::span<const float> samples) {
    if (failed || finished) return;
    try {
      pending.insert(pending.end(), samples.begin(), samples.end());
      std::size_t offset = 0;
      while (!failed && pending.size() - offset >= speech_steps::stepSamples) {
        score(std::span<const float>(pending).subspan(offset, speech_steps::stepSamples));
        offset += speech_steps::stepSamples;
      }
      if (failed) {
        pending.clear();
        return;
      }
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
    } catch (...) {
      fail();
    }
  }

  void finish() {
    if (failed || finished) return;
    if (!pending.empty()) score(pending);
    pending.clear();
    finished = true;
  }

  // Never while a step of `pending` is being scored: the scoring reads it.
  void fail() {
    failed = true;
    steps.clear();
  }

  void score(std::span<const float> step) {
    try {
      steps.push_back(detector->scoreStep(step, state));
      state = steps.back().outputState;
    } catch (...) {
      fail();
    }
  }

  const std::shared_ptr<SpeechDetector> detector;
  std::vector<float> pending;
  corvane::VadState state;
  std::vector<corvane::VadResult> steps;
  bool finished = false;
  bool failed = false;
};

// Copies the samples off the capture thread and leaves the scoring to the scoring thread.
class RecordingSpeechScores::Sink final : public RecordingSampleSink {
 public:
  Sink(std::shared_ptr<platform::async::SerialExecutor> scorer,
       std::shared_ptr<Recording> recording)
      : scorer_(std::move(scorer)), recording_(std::move(recording)) {}

  void append(std::span<const float> samples) override {
    scorer_->post(
        [recording = recording_, samples = std::vector<float>(samples.begin(), samples.end())] {
          recording->add(samples);
        });
  }

  void finish() override {
    scorer_->post([recording = recording_] { recording->finish(); });
  }

  void abandon() override {
    scorer_->post([recording = recording_] {
      recording->fail();
      recording->pending.clear();
    });
  }

 private:
  std::shared_ptr<platform::async::SerialExecutor> scorer_;
  std::shared_ptr<Recording> recording_;
};

RecordingSpeechScores::RecordingSpeechScores()
    : scorer_(std::make_shared<platform::async::SerialExecutor>("SpeechGate.recording")) {}

RecordingSpeechScores::~RecordingSpeechScores() = default;

void RecordingSpeechScores::setDetector(std::shared_ptr<SpeechDetector> detector) {
  std::lock_guard guard(lock_);
  detector_ = std::move(detector);
}

std::shared_ptr<RecordingSampleSink> RecordingSpeechScores::open(
    const std::filesystem::path& file) {
  std::lock_guard guard(lock_);
  if (!detector_) return nullptr;
  auto recording = std::make_shared<Recording>(detector_);
  std::erase_if(recordings_, [&file](const auto& kept) { return kept.first == file; });
  if (recordings_.size() >= keptRecordings) {
    recordings_.erase(recordings_.begin(),
                      recordings_.end() - static_cast<std::ptrdiff_t>(keptRecordings - 1));
  }
  recordings_.emplace_back(file, recording);
  return std::make_shared<Sink>(scorer_, std::move(recording));
}

QCoro::Task<std::optional<std::vector<corvane::VadResult>>> RecordingSpeechScores::take(
    std::filesystem::path file) {
  std::shared_ptr<Recording> recording;
  {
    std::lock_guard guard(lock_);
    const auto found =
        std::ranges::find(recordings_, file, [](const auto& kept) { return kept.first; });
    if (found != recordings_.end()) {
      recording = found->second;
      recordings_.erase(found);
    }
  }
  if (!recording) co_return std::nullopt;
  // Queued behind the recording's last samples and its end, which the writer handed on before
  // the recording's stop returned.
  auto collect = scorer_->run([recording]() -> std::optional<std::vector<corvane::VadResult>> {
    if (!recording->finished || recording->failed || recording->steps.empty()) return std::nullopt;
    return std::move(recording->steps);
  });
  co_return co_await std::move(collect);
}

}  // namespace sayl
