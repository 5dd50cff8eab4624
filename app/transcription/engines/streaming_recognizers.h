#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/transcription/engines/progress_handler.h"

namespace platform::audio {
class PcmBuffer;
}

namespace sayl {

// The operations the transcription service calls on the speech engine's three streaming
// recognizers. Each recognizer is an actor of the engine: calls block their caller, one at a time,
// and the recognizer calls its partial-transcript handler on the calling thread with its whole
// text since the last reset. Errors are the engine's own and pass through unchanged.

using PartialTranscriptHandler = std::function<void(const std::string&)>;

// English streaming Nemotron.
class NemotronStreamingRecognizer {
 public:
  virtual ~NemotronStreamingRecognizer() = default;
  // Downloads the variant's files into the engine's own models folder when missing, then loads
  // them.
  virtual void downloadAndLoadModels(const EngineProgressHandler& progress) = 0;
  // Converts and appends the buffer, decodes every complete chunk; returns the current text.
  virtual std::string processAudio(const platform::audio::PcmBuffer& buffer) = 0;
  virtual std::string finish() = 0;
  // A failure is only logged by the recognizer.
  virtual void reset() = 0;
  virtual void cleanup() = 0;
  virtual void setPartialTranscriptCallback(PartialTranscriptHandler handler) = 0;
};

// The multilingual Nemotron recognizer's shared model set, loaded once from a variant folder.
class NemotronMultilingualModelSet {
 public:
  virtual ~NemotronMultilingualModelSet() = default;
};

class NemotronMultilingualRecognizer {
 public:
  virtual ~NemotronMultilingualRecognizer() = default;
  virtual void loadSharedModels(std::shared_ptr<const NemotronMultilingualModelSet> models) = 0;
  virtual std::string processAudio(const platform::audio::PcmBuffer& buffer) = 0;
  // Decodes the remaining audio and the accumulated tokens; the final text.
  virtual std::string flush() = 0;
  virtual void reset() = 0;
  virtual void cleanup() = 0;
  virtual void setPartialTranscriptCallback(PartialTranscriptHandler handler) = 0;
  // The first language detected in the current stream.
  virtual std::optional<std::string> detectedLanguage() = 0;
};

// Streaming Parakeet ("Unified").
class UnifiedStreamingRecognizer {
 public:
  virtual ~UnifiedStreamingRecognizer() = default;
  virtual void downloadAndLoadModels(const EngineProgressHandler& progress) = 0;
  // Converts the buffer to 16 kHz mono and appends it to the pending samples.
  virtual void appendAudio(const platform::audio::PcmBuffer& buffer) = 0;
  // Decodes every window the pending samples complete.
  virtual void processBufferedAudio() = 0;
  virtual std::string finish() = 0;
  // The decoder-state reset can throw.
  virtual void reset() = 0;
  virtual void cleanup() = 0;
  virtual void setPartialTranscriptCallback(PartialTranscriptHandler handler) = 0;
};

}  // namespace sayl
