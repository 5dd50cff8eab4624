#pragma once

#include <QCoro/QCoroTask>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/audio/recording_sample_sink.h"
#include "app/transcription/speech_detector.h"

namespace platform::async {
class SerialExecutor;
}

namespace sayl {

// The speech detector's steps over recordings, scored while they are recorded, so that at the
// stop only the last samples are left to score instead of the whole file. The steps are the
// whole-file pass's own (4096 samples at a time from the zero state, the state carried, the last
// step holding the rest), so the speech gate decides from them exactly as from the file.
//
// Shared by the recorder, which opens a sink for each new recording file on its own thread, and
// the speech gate, which takes the steps of a stopped one. The scoring runs on a thread of its
// own that sleeps while there is nothing to score.
class RecordingSpeechScores {
 public:
  // The recording being stopped and the one started after it; older ones are forgotten.
  static constexpr std::size_t keptRecordings = 2;

  RecordingSpeechScores();
  ~RecordingSpeechScores();
  RecordingSpeechScores(const RecordingSpeechScores&) = delete;
  RecordingSpeechScores& operator=(const RecordingSpeechScores&) = delete;

  // The detector that recordings opened from now on are scored with.
  void setDetector(std::shared_ptr<SpeechDetector> detector);

  // A sink that scores the recording `file` as it is written; none before a detector is set.
  std::shared_ptr<RecordingSampleSink> open(const std::filesystem::path& file);

  // The steps of `file`, once scored to its end, and forgets it. None when it was not opened
  // here, its file did not keep every sample, it holds none, or a step failed: the caller then
  // reads the file.
  QCoro::Task<std::optional<std::vector<corvane::VadResult>>> take(std::filesystem::path file);

 private:
  struct Recording;
  class Sink;

  std::shared_ptr<platform::async::SerialExecutor> scorer_;
  std::mutex lock_;
  std::shared_ptr<SpeechDetector> detector_;
  std::vector<std::pair<std::filesystem::path, std::shared_ptr<Recording>>> recordings_;
};

}  // namespace sayl
