#pragma once

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/transcription/corvane_engine.h"
#include "app/transcription/engines/streaming_recognizers.h"

namespace platform::async {
class SerialExecutor;
}
namespace platform::audio {
class PcmBuffer;
}

namespace sayl {

// The loaded streaming recognizer: one of the speech engine's three, with what each is called
// for. The recognizer's blocking calls run on its own executor, one at a time; the awaiting
// coroutine resumes on its own thread. Shared by the service and its live sessions.
class LiveEngine {
 public:
  enum class Kind { nemotron, multilingual, unified };

  using Recognizer = std::variant<std::shared_ptr<NemotronStreamingRecognizer>,
                                  std::shared_ptr<NemotronMultilingualRecognizer>,
                                  std::shared_ptr<UnifiedStreamingRecognizer>>;

  LiveEngine(Recognizer recognizer, std::shared_ptr<platform::async::SerialExecutor> executor);
  ~LiveEngine();
  LiveEngine(const LiveEngine&) = delete;
  LiveEngine& operator=(const LiveEngine&) = delete;

  // The live kind a catalogue engine runs on; none for the batch engines.
  static std::optional<Kind> kindOf(CorvaneEngine engine);
  // Seconds of audio per decoded chunk: 1.12 (nemotron), 2.24 (multilingual), 0.56 (unified).
  static double chunkSeconds(Kind kind);

  Kind kind() const { return static_cast<Kind>(recognizer_.index()); }

  // Hands one buffer over; new text comes only through the partial-transcript handler.
  QCoro::Task<void> append(std::shared_ptr<const platform::audio::PcmBuffer> buffer);
  // Decodes what remains and returns the final text of the utterance ("flush" for multilingual).
  QCoro::Task<std::string> finish();
  QCoro::Task<void> reset();
  QCoro::Task<void> setPartialTranscriptCallback(PartialTranscriptHandler handler);
  // The language the multilingual recognizer detected; none for the others.
  QCoro::Task<std::optional<std::string>> detectedLanguage();
  // Releases the recognizer's models and state.
  QCoro::Task<void> cleanup();

 private:
  Recognizer recognizer_;
  std::shared_ptr<platform::async::SerialExecutor> executor_;
};

}  // namespace sayl
