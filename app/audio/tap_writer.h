#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/audio/audio_meter_frame.h"
#include "app/audio/live_pcm_chunk.h"
#include "app/audio/recording_sample_sink.h"
#include "app/audio/speech_band_meter.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/clock/clock.h"

namespace platform::audio {
class AudioConverter;
class AudioFileWriter;
}  // namespace platform::audio

namespace sayl {

// Why a writer stopped keeping audio: "disk full" when the recording's volume (or the user's
// quota) ran out of space, otherwise what went wrong; and the seconds the file kept before.
struct TapWriterFailure {
  std::string reason;
  double keptSeconds = 0;

  friend bool operator==(const TapWriterFailure&, const TapWriterFailure&) = default;
};

// Takes every captured buffer of one recording: converts it to 16 kHz mono float, measures it
// for the meter and the voiced-seconds statistic, appends it to the recording file and hands it
// to the live stream and to the recording's sample sink. Runs on the capture thread; the recorder
// reads its statistics under lock(). Releasing the writer closes the file.
//
// A conversion or file error makes it drop everything from then on (what the file holds stays
// valid) and keeps the failure for the recorder, which must not take it for a silent microphone;
// a capture format it cannot convert from makes it drop buffers until the format changes again,
// without advancing lastBufferAt, so the recorder's watchdog notices.
class TapWriter {
 public:
  using Format = platform::audio::FormatRef;
  using Buffer = platform::audio::PcmBuffer;

  // None (after logging) when no converter exists from `input` to `target`.
  static std::shared_ptr<TapWriter> make(std::unique_ptr<platform::audio::AudioFileWriter> file,
                                         Format input, Format target,
                                         std::optional<AudioMeterStream::Continuation> meter,
                                         std::optional<LivePCMStream::Continuation> live,
                                         platform::clock::Clock& clock,
                                         std::shared_ptr<RecordingSampleSink> samples = nullptr);
  ~TapWriter();
  TapWriter(const TapWriter&) = delete;
  TapWriter& operator=(const TapWriter&) = delete;

  // Never throws. Takes lock() itself.
  void writeTapBuffer(const Buffer& buffer);

  // Adopts a new capture format; the caller holds lock().
  void reconfigure(const Format& format);

  // Writes what the resampler still holds, then completes and closes the file; buffers arriving
  // later are dropped. Takes lock() itself.
  void close();

  std::mutex& lock() { return lock_; }

  // Readers and the one writer below: with lock() held.
  double accumulatedVoicedSeconds() const { return meter_.accumulatedVoicedSeconds(); }
  float maxRMS() const { return meter_.maxRMS(); }
  double capturedDuration() const { return meter_.capturedDuration(); }
  std::uint64_t meterSequence() const { return meter_.meterSequence(); }
  platform::clock::Instant lastBufferAt() const { return lastBufferAt_; }
  void setLastBufferAt(platform::clock::Instant at) { lastBufferAt_ = at; }
  bool hasFailed() const { return failure_.has_value(); }
  const std::optional<TapWriterFailure>& failure() const { return failure_; }
  bool converterFailed() const { return converterFailed_; }

 private:
  TapWriter(std::unique_ptr<platform::audio::AudioFileWriter> file,
            std::unique_ptr<platform::audio::AudioConverter> converter, Format input, Format target,
            std::optional<AudioMeterStream::Continuation> meter,
            std::optional<LivePCMStream::Continuation> live, platform::clock::Clock& clock,
            std::shared_ptr<RecordingSampleSink> samples);

  void writeResamplerTail();
  // Writes `output` to the file; a failure is logged and kept, and ends the writing.
  void writeToFile(const Buffer& output);
  void fail(std::string reason, const std::string& logLine);
  // Tells the sample sink, when there is one, and drops a sink that throws.
  template <typename Call>
  void tellSampleSink(Call call);

  std::unique_ptr<platform::audio::AudioFileWriter> file_;
  std::unique_ptr<platform::audio::AudioConverter> converter_;
  Format cachedInputFormat_;
  Format targetFormat_;
  double frameRatio_;
  std::optional<AudioMeterStream::Continuation> meterStream_;
  std::optional<LivePCMStream::Continuation> live_;
  platform::clock::Clock& clock_;
  std::shared_ptr<RecordingSampleSink> samples_;

  std::mutex lock_;
  std::optional<TapWriterFailure> failure_;
  bool converterFailed_ = false;
  bool closed_ = false;
  platform::clock::Instant lastBufferAt_;
  SpeechBandMeter meter_;
};

}  // namespace sayl
