#pragma once

#include <string>

#include "platform/error/error.h"

namespace platform::audio {

enum class AudioErrorKind {
  serverUnavailable,  // no connection to the sound server
  noSuchDevice,       // the device is gone or never existed in the asked direction
  noInputFormat,      // the device reports no usable sample rate or channel count
  streamFailed,       // the server refused or dropped a stream
  fileFailed,         // an audio file could not be created, read or written
  diskFull,           // an audio file could not be written: its volume (or the quota) is full
  conversionFailed,   // the resampler reported an error
};

// The audio layer's error. what() names the failing step and the library's own reason.
class AudioError : public KindedError<AudioErrorKind> {
 public:
  using KindedError::KindedError;
};

}  // namespace platform::audio
