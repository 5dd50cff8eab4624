#pragma once

#include <string>

#include "platform/error/error.h"

namespace sayl {

enum class TranscriptionErrorKind { modelLoadFailed, transcriptionFailed, noModelLoaded };

// The transcription service's own failures; the engines' errors are passed on unchanged.
class TranscriptionError : public platform::KindedError<TranscriptionErrorKind> {
 public:
  // "Failed to load model: " + message.
  static TranscriptionError modelLoadFailed(const std::string& message);
  // "Transcription failed: " + message.
  static TranscriptionError transcriptionFailed(const std::string& message);
  // "No transcription model loaded".
  static TranscriptionError noModelLoaded();

  // The message without its prefix; empty for noModelLoaded.
  const std::string& message() const { return message_; }

 private:
  TranscriptionError(TranscriptionErrorKind kind, const std::string& description,
                     std::string message);

  std::string message_;
};

inline constexpr const char* whisperPathRequiredMessage = "Larkspur model path is required";
inline constexpr const char* notLiveCapableMessage =
    "Selected model does not support live transcription";
inline constexpr const char* speechDetectorUnavailableMessage = "Speech detector unavailable";
inline constexpr const char* bufferAllocationFailedMessage = "Could not allocate audio buffer";
inline constexpr const char* liveSessionSupersededMessage =
    "Live session superseded before it started";
inline constexpr const char* noLiveSessionMessage = "No live session active";
inline constexpr const char* liveSessionFailedMessage = "Live session failed mid-stream";

}  // namespace sayl
