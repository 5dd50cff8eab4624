#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace platform::audio {

struct CaptureConfig {
  DeviceId device = 0;
  std::uint32_t chunkFrames = 2048;  // frames per delivered chunk
  std::uint32_t maxChannels = 2;     // the client format has min(device channels, this)
};

struct CaptureCallbacks {
  // Each chunk, in capture order, one call at a time, on the stream's own delivery thread: the
  // capture only queues its chunks there, so the consumer may take its time (a disk write)
  // without losing audio or holding up any other sound. Never stop, drain or destroy the stream
  // from here: those wait for the chunks queued before them to be handed on. A chunk holds
  // chunkFrames frames, fewer only when stop(), drain() or the stream's end flushes it.
  std::function<void(std::shared_ptr<PcmBuffer>)> onChunk = nullptr;
  // The device went away, changed its sample rate or channel layout, or the server dropped the
  // stream. Called on the layer's event thread; isStillUsable() tells what it means.
  std::function<void()> onDeviceChange = nullptr;
};

// A record stream bound to one input device, in 32-bit float at the device's rate. It is made
// stopped; start() and stop() may alternate. Destroying it stops it, delivers the last partial
// chunk, and guarantees that no callback runs once the destructor has returned.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;

  virtual DeviceId device() const = 0;
  // Every delivered chunk has this format (the same object).
  virtual const FormatRef& format() const = 0;
  // The device's own rate and channel count when the stream was made.
  virtual const AudioFormat& hardwareFormat() const = 0;

  // Throws AudioError (streamFailed) when the server does not start the stream.
  virtual void start() = 0;
  virtual bool isRunning() const = 0;
  // Stops, delivers the pending partial chunk and returns once it, and every chunk before it,
  // has been handed to onChunk. The stream can be started again.
  virtual void stop() = 0;
  // Delivers the pending partial chunk without stopping, and returns as stop() does.
  virtual void drain() = 0;
  // False once the device is gone, the server dropped the stream, or the device's rate or
  // channel count differ from hardwareFormat().
  virtual bool isStillUsable() const = 0;
};

}  // namespace platform::audio
