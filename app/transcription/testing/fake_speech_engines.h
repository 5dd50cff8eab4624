#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/transcription/engines/speech_engines.h"
#include "app/transcription/testing/engine_latch.h"

namespace sayl::testing {

// Stand-ins for every speech engine the transcription service reaches, recording each call as a
// line such as "unified.appendAudio 4096" or "parakeet.makeRecognizer v3 melContext=1". The
// scripts say what the engines answer; set them before the calls they steer (or while those calls
// are held by a latch). Engine calls run on the engines' threads; the log is locked. The file
// transcriptions of Parakeet and Whisper see their stop token: held at their latch, a stop ends
// them with the cancellation error.
class FakeSpeechEngines {
 public:
  struct Streaming {
    // The recognizer's whole text after `fedSeconds` of audio since its last reset; none: no
    // partial report for that append.
    std::function<std::optional<std::string>(double fedSeconds)> partialText;
    // What finish (or flush) returns.
    std::function<std::string(double fedSeconds)> finalText = [](double) {
      return std::string("final text");
    };
    std::optional<std::string> detectedLanguage;
    // Operations that throw: "load", "append", "finish", "reset".
    std::set<std::string> failing;
    std::shared_ptr<EngineLatch> loadLatch;
    std::shared_ptr<EngineLatch> appendLatch;
    std::shared_ptr<EngineLatch> finishLatch;
  };

  struct Parakeet {
    std::string transcript = "parakeet text";
    bool failLoad = false;
    bool failWarmUp = false;
    bool failTranscribe = false;
    std::shared_ptr<EngineLatch> downloadLatch;
    std::shared_ptr<EngineLatch> transcribeLatch;
  };

  struct Whisper {
    std::vector<WhisperTranscription> results;
    bool failBuild = false;
    std::shared_ptr<EngineLatch> buildLatch;
    std::shared_ptr<EngineLatch> transcribeLatch;
  };

  struct Cohere {
    // The decode of one piece, by its sample count.
    std::function<CohereSegmentResult(std::size_t samples)> decode = [](std::size_t) {
      return CohereSegmentResult{"cohere text", std::vector<int>(5, 7)};
    };
    bool failLoad = false;
    int promptLength = 10;
    std::shared_ptr<EngineLatch> decodeLatch;
  };

  FakeSpeechEngines();

  // The bundle to hand to the service; it shares this object's scripts and log.
  SpeechEngines engines() const;

  Streaming& streaming() { return state_->streaming; }
  Parakeet& parakeet() { return state_->parakeet; }
  Whisper& whisper() { return state_->whisper; }
  Cohere& cohere() { return state_->cohere; }

  std::vector<std::string> calls() const;
  // Calls that begin with `prefix`.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const;
  void clearCalls();
  std::vector<WhisperDecodingOptions> whisperOptions() const;
  std::vector<WhisperEngineSettings> whisperSettings() const;
  std::vector<std::size_t> coherePieces() const;
  std::vector<CohereLanguage> cohereLanguages() const;

  struct State {
    mutable std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<WhisperDecodingOptions> whisperOptions;
    std::vector<WhisperEngineSettings> whisperSettings;
    std::vector<std::size_t> coherePieces;
    std::vector<CohereLanguage> cohereLanguages;
    Streaming streaming;
    Parakeet parakeet;
    Whisper whisper;
    Cohere cohere;

    void record(std::string call);
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace sayl::testing
