#pragma once

#include <filesystem>

#include "engine/foundation/app_logger.h"
#include "engine/foundation/disk_backed_audio_sample_source.h"
#include "platform/error/error.h"

namespace corvane {

enum class AudioSourceErrorKind { processingFailed };

// "Processing failed: " followed by the message.
class AudioSourceError : public platform::KindedError<AudioSourceErrorKind> {
 public:
  static AudioSourceError processingFailed(const std::string& message);

 private:
  using KindedError::KindedError;
};

// Converts an audio file of any length into a disk-backed sample source, block by block, so
// long recordings never sit in memory whole.
class AudioSourceFactory {
 public:
  struct Result {
    DiskBackedAudioSampleSource source;
    double elapsedSeconds = 0;
  };

  // Converts the file to mono 32-bit float at `targetSampleRate` into a new file created 0600
  // ("corvane-streaming-<uuid>.raw") in a new private folder (0700) under the temporary folder,
  // and maps it. Throws AudioSourceError(processingFailed); nothing is left behind on failure.
  Result makeDiskBackedSource(const std::filesystem::path& file, int targetSampleRate) const;

  const AppLogger& logger() const { return logger_; }

 private:
  AppLogger logger_{"AudioSourceFactory"};
};

}  // namespace corvane
