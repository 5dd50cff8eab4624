#pragma once

#include <atomic>
#include <memory>

#include "platform/audio/capture_stream.h"
#include "platform/audio/pulse/event_thread.h"
#include "platform/audio/pulse/pulse_connection.h"

namespace platform::audio {

// A record stream on one source, corked (stopped) while not running. The server may neither move
// it to another source nor keep it alive when the source goes: that is reported as a device
// change, so the owner can rebind. The main loop's thread only queues each chunk: the stream's
// own delivery thread hands it to the consumer, so a slow consumer (a disk that stalls) holds
// up neither the capture nor any other stream of the connection.
class PulseCaptureStream final : public CaptureStream, private SourceWatcher {
 public:
  // Throws AudioError as AudioSystem::openCapture describes.
  static std::unique_ptr<CaptureStream> open(std::shared_ptr<PulseConnection> connection,
                                             const CaptureConfig& config,
                                             CaptureCallbacks callbacks);
  ~PulseCaptureStream() override;

  DeviceId device() const override { return device_; }
  const FormatRef& format() const override { return format_; }
  const AudioFormat& hardwareFormat() const override { return hardware_; }
  void start() override;
  bool isRunning() const override;
  void stop() override;
  void drain() override;
  bool isStillUsable() const override;

 private:
  PulseCaptureStream(std::shared_ptr<PulseConnection> connection, const CaptureConfig& config,
                     const DeviceInfo& device, CaptureCallbacks callbacks);
  void connectLocked(const std::string& sourceName);
  void disconnectLocked();
  void readAvailableLocked();
  void flushPendingLocked();
  void reportLost();  // on the main loop's thread

  std::uint32_t sourceIndex() const override { return pulseIndex(device_); }
  void sourceRemoved() override { reportLost(); }
  void sourceChanged(const DeviceInfo& now) override;

  static void readable(pa_stream* stream, std::size_t bytes, void* self);
  static void stateChanged(pa_stream* stream, void* self);

  std::shared_ptr<PulseConnection> connection_;
  CaptureConfig config_;
  DeviceId device_;
  FormatRef format_;
  AudioFormat hardware_;
  std::function<void(std::shared_ptr<PcmBuffer>)> onChunk_;
  std::shared_ptr<std::function<void()>> onDeviceChange_;
  std::shared_ptr<CallbackGate> changeGate_ = std::make_shared<CallbackGate>();
  // Runs onChunk_, one chunk at a time, in capture order.
  std::unique_ptr<EventThread> delivery_ = std::make_unique<EventThread>("audio-capture");

  // Main-loop state (its lock held):
  pa_stream* stream_ = nullptr;
  std::shared_ptr<PcmBuffer> pending_;
  bool running_ = false;
  bool connected_ = false;  // a failure while opening is thrown, not reported
  std::atomic<bool> lost_{false};
};

}  // namespace platform::audio
