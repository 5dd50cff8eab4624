#pragma once

#include <memory>
#include <vector>

#include "platform/audio/pcm_buffer.h"
#include "platform/audio/playback.h"
#include "platform/audio/pulse/pulse_connection.h"

namespace platform::audio {

// One sound on a playback stream: written as the server asks for data, then drained, so the end
// is reported once the last sample has been played.
class PulsePlayback final : public Playback {
 public:
  // Throws AudioError (streamFailed) when the server refuses the stream.
  static std::unique_ptr<Playback> start(std::shared_ptr<PulseConnection> connection,
                                         const PcmBuffer& sound, const PlaybackOptions& options,
                                         std::function<void(PlaybackEnd)> onEnd);
  ~PulsePlayback() override;

  void stop() override;
  std::string deviceUid() const override;

 private:
  PulsePlayback(std::shared_ptr<PulseConnection> connection, const PcmBuffer& sound,
                std::function<void(PlaybackEnd)> onEnd);
  void connectLocked(const char* sinkName, float volume);
  void finishLocked(PlaybackEnd end);
  void detachLocked();

  static void writable(pa_stream* stream, std::size_t bytes, void* self);
  static void stateChanged(pa_stream* stream, void* self);
  static void drained(pa_stream* stream, int success, void* self);

  std::shared_ptr<PulseConnection> connection_;
  pa_sample_spec spec_{};
  std::vector<float> samples_;  // interleaved
  std::shared_ptr<std::function<void(PlaybackEnd)>> onEnd_;
  std::shared_ptr<CallbackGate> endGate_ = std::make_shared<CallbackGate>();

  // Main-loop state (its lock held):
  pa_stream* stream_ = nullptr;
  std::size_t writtenBytes_ = 0;
  // Asked for once the whole sound is written; held until the stream goes, since disconnecting
  // alone does not stop its reply from arriving.
  pa_operation* drain_ = nullptr;
  bool finished_ = false;
  std::string deviceUid_;
};

}  // namespace platform::audio
