#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "whisper/decoding/audio_processing.h"
#include "whisper/shell/audio_capturing.h"
#include "whisper/shell/audio_energy.h"
#include "whisper/shell/captured_sample_stream.h"

namespace platform::audio {
class AudioConverter;
class AudioSystem;
class CaptureStream;
class PcmBuffer;
}  // namespace platform::audio

namespace larkspur {

// An input device as the engine lists it.
struct AudioDevice {
  platform::audio::DeviceId id = 0;
  std::string name;
  friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

// The audio processor with live capture: cuts windows as the plain one does, and captures an
// input device of the sound server as 16 kHz mono, one buffer of `minBufferLength` device
// frames at a time. One mutex guards the samples, the energies and the buffer callback; the
// callback itself runs on the sound server's delivery thread outside it, so it may read the
// stores, but must not start or stop capture.
class LiveAudioProcessor final : public AudioProcessing, public AudioCapturing {
 public:
  // `audioSystem` must outlive the processor.
  explicit LiveAudioProcessor(platform::audio::AudioSystem& audioSystem);
  ~LiveAudioProcessor() override;
  LiveAudioProcessor(const LiveAudioProcessor&) = delete;
  LiveAudioProcessor& operator=(const LiveAudioProcessor&) = delete;

  MultiArray padOrTrim(std::span<const float> samples, std::int64_t startAt,
                       std::int64_t length) const override;

  std::vector<float> audioSamples() const override;
  void purgeAudioSamples(std::int64_t keepingLast) override;
  std::vector<float> relativeEnergy() const override;
  std::vector<AudioEnergy> audioEnergy() const;
  std::int64_t relativeEnergyWindow() const;
  void setRelativeEnergyWindow(std::int64_t window);
  std::int64_t minBufferLength() const;
  // Takes effect at the next start. Throws std::invalid_argument outside 1 to 2^32 - 1.
  void setMinBufferLength(std::int64_t frames);
  bool isInputSuppressed() const;
  // While set, each delivered buffer is stored as zeros of its length.
  void setInputSuppressed(bool suppressed);

  void startRecordingLive(std::optional<platform::audio::DeviceId> inputDeviceID,
                          BufferCallback callback) override;
  // Starts capture into a stream of its buffers. A start that fails finishes the stream with the
  // error; a stream that ends, however it ends, clears the buffer callback and stops capture.
  std::pair<CapturedSampleStream, CapturedSampleStream::Continuation> startStreamingRecordingLive(
      std::optional<platform::audio::DeviceId> inputDeviceID);
  void resumeRecordingLive(std::optional<platform::audio::DeviceId> inputDeviceID,
                           BufferCallback callback) override;
  void pauseRecording() override;
  void stopRecording() override;

  // Stores one buffer of 16 kHz mono samples with its energy record and hands it to the
  // callback; what capture does with every delivered buffer.
  void processBuffer(const std::vector<float>& samples);

  // The input devices of the sound server, in its order.
  static std::vector<AudioDevice> getAudioDevices(platform::audio::AudioSystem& audioSystem);
  // Linux asks no permission of its own for the microphone.
  static bool requestRecordPermission() { return true; }
  // Linux has no audio session to set up for an input: the sound server routes each capture
  // stream by itself, so this only says so in a debug line. Not noexcept: callers handle it as a
  // set-up step that can fail.
  void setupAudioSessionForDevice();

 private:
  struct Engine;
  std::unique_ptr<Engine> setupEngine(std::optional<platform::audio::DeviceId> inputDeviceID);
  void handleChunk(Engine& engine, const platform::audio::PcmBuffer& chunk);

  // What a stream's termination reaches; left on destruction, so a stream that outlives the
  // processor finds nobody.
  struct StreamTarget {
    std::mutex mutex;
    LiveAudioProcessor* processor = nullptr;
  };
  std::shared_ptr<StreamTarget> streamTarget_;

  platform::audio::AudioSystem& audioSystem_;
  AudioProcessor windows_;
  // Start, resume, pause and stop, one at a time.
  std::mutex engineMutex_;
  std::unique_ptr<Engine> audioEngine_;
  std::optional<platform::audio::DeviceId> lastInputDevice_;

  mutable std::mutex storesMutex_;
  std::vector<float> audioSamples_;
  std::vector<AudioEnergy> audioEnergy_;
  BufferCallback audioBufferCallback_;
  std::int64_t relativeEnergyWindow_ = 20;
  std::int64_t minBufferLength_ = 1600;
  bool isInputSuppressed_ = false;
};

}  // namespace larkspur
