#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_config.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"

namespace corvane::testing {

// While alive, every log record from debug up lands in the capture, and none on standard error.
class DebugLogCapture {
 public:
  DebugLogCapture()
      : saved_(platform::log::logSettings()), mirrored_(AppLogger::mirrorsToConsole()) {
    platform::log::setLogSettings({platform::log::Level::debug, false, true});
    AppLogger::setMirrorsToConsole(false);
    capture_ = std::make_unique<platform::log::ScopedCaptureSink>();
  }
  ~DebugLogCapture() {
    capture_.reset();
    AppLogger::setMirrorsToConsole(mirrored_);
    platform::log::setLogSettings(saved_);
  }
  DebugLogCapture(const DebugLogCapture&) = delete;
  DebugLogCapture& operator=(const DebugLogCapture&) = delete;

  // Messages of one category, oldest first.
  std::vector<std::string> messages(std::string_view category) const {
    std::vector<std::string> found;
    for (const auto& record : capture_->records()) {
      if (record.category == category) found.push_back(record.message);
    }
    return found;
  }

 private:
  platform::log::LogSettings saved_;
  bool mirrored_;
  std::unique_ptr<platform::log::ScopedCaptureSink> capture_;
};

// The configuration the application gives the recognizer, with one chunk worker.
inline ASRConfig applicationConfig() {
  ASRConfig config;
  config.parallelChunkConcurrency = 1;
  return config;
}

// Silence of `samples` with `tokens` written at frames 1, 3, 5, ... (confidence as given).
inline std::vector<float> spokenTokens(int samples, const std::vector<int>& tokens,
                                       float confidence = 0.9f, int firstFrame = 1) {
  std::vector<float> audio(static_cast<std::size_t>(samples), 0.0f);
  int frame = firstFrame;
  for (const int token : tokens) {
    ScriptedParakeetModels::writeToken(audio, frame, token, 1, confidence);
    frame += 2;
  }
  audio.resize(static_cast<std::size_t>(samples), 0.0f);
  return audio;
}

}  // namespace corvane::testing
