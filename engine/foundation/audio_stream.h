#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/foundation/audio_converter.h"
#include "engine/foundation/detached_task.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/error/error.h"

namespace corvane {

enum class AudioStreamChunkingStrategy { useFixedSkip, useMostRecent };
enum class AudioStreamStartupStrategy { startSilent, rampUpChunkSize, waitForFullChunk };

enum class AudioStreamError {
  bufferTooSmall,
  invalidChunkSkip,
  invalidChunkDuration,
  // A sample rate that is not a positive, finite number.
  invalidSampleRate,
};

class AudioStreamException : public platform::KindedError<AudioStreamError> {
 public:
  explicit AudioStreamException(AudioStreamError error);
};

// A collection of samples a consumer may ask chunks to be copied into.
template <typename C>
concept AudioSampleCollection = std::constructible_from<C, const float*, const float*>;

// Turns audio blocks of any length into chunks of `chunkDuration` seconds whose starts lie
// `chunkSkip` seconds apart, each stamped with the stream time of its first sample. Blocks may
// carry the time at which they end: gaps are filled with silence and overlaps overwrite the
// newest samples. Chunks are pushed to a callback as soon as they are complete, or pulled with
// readChunk(). Feed and read from any thread.
class AudioStream {
 public:
  using Callback = std::function<void(std::span<const float> chunk, double time)>;
  // Runs on a task of its own, away from the writer; must not throw (an error is logged).
  using AsyncCallback = std::function<void(std::vector<float> chunk, double time)>;

  // A chunk's samples in the collection its reader asked for, and the stream time of the first.
  template <typename Samples = std::vector<float>>
  struct ChunkOf {
    Samples samples;
    double time = 0;
  };
  using Chunk = ChunkOf<>;

  struct Options {
    double chunkDuration = 1.0;
    std::optional<double> chunkSkip = std::nullopt;  // default: chunkDuration
    AudioStreamChunkingStrategy chunkingStrategy = AudioStreamChunkingStrategy::useFixedSkip;
    AudioStreamStartupStrategy startupStrategy = AudioStreamStartupStrategy::waitForFullChunk;
    double startTime = 0;
    std::optional<double> bufferCapacity =
        std::nullopt;  // seconds; default: chunkSkip + chunkDuration
    double sampleRate = 16000;
  };

  // Throws AudioStreamException: invalidSampleRate, invalidChunkDuration (under one sample or
  // not finite), invalidChunkSkip (under one sample, longer than the chunk or not finite),
  // bufferTooSmall (capacity below one chunk or not finite), in this order.
  explicit AudioStream(const Options& options);
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  void setCallback(Callback callback);
  // As above, with the chunk copied into a C. An empty function removes the callback.
  template <AudioSampleCollection C>
  void setCallback(std::function<void(C chunk, double time)> callback) {
    if (!callback) {
      removeCallback();
      return;
    }
    setCallback([callback = std::move(callback)](std::span<const float> chunk, double time) {
      callback(C(chunk.data(), chunk.data() + chunk.size()), time);
    });
  }
  // Hands each chunk to a new detached task of `priority` (none keeps the writer's) that calls
  // `callback` with it. The write never waits for these tasks and they cannot fail it; tasks of
  // successive chunks may run at the same time and finish in any order, also after the stream is
  // gone.
  void setAsyncCallback(std::optional<TaskPriority> priority, AsyncCallback callback);
  // As above, with the chunk copied into a C. An empty function removes the callback.
  template <AudioSampleCollection C>
  void setAsyncCallback(std::optional<TaskPriority> priority,
                        std::function<void(C chunk, double time)> callback) {
    if (!callback) {
      removeCallback();
      return;
    }
    setAsyncCallback(priority,
                     [callback = std::move(callback)](std::vector<float> chunk, double time) {
                       callback(C(chunk.data(), chunk.data() + chunk.size()), time);
                     });
  }
  void removeCallback();

  // Appends the block (ending at `time` when given) and hands every complete chunk to the
  // callback on this thread. An error thrown by the callback is passed on: its chunk is
  // consumed, later chunks stay buffered.
  void write(std::span<const float> samples, std::optional<double> time = std::nullopt);
  // Converted to mono float at the stream's rate first; converter errors are passed on.
  void write(const platform::audio::PcmBuffer& buffer, std::optional<double> time = std::nullopt);

  std::optional<Chunk> readChunk();
  // As above, with the chunk copied into a C.
  template <AudioSampleCollection C>
  std::optional<ChunkOf<C>> readChunk() {
    std::optional<Chunk> chunk = readChunk();
    if (!chunk) return std::nullopt;
    const std::vector<float>& samples = chunk->samples;
    return ChunkOf<C>{C(samples.data(), samples.data() + samples.size()), chunk->time};
  }
  bool hasFullChunk() const;

  double sampleRate() const { return sampleRate_; }
  double chunkDuration() const { return chunkDuration_; }
  double chunkSkip() const { return chunkSkip_; }
  int chunkSize() const { return chunkSize_; }
  int skipSize() const { return skipSize_; }
  int overlapSize() const { return chunkSize_ - skipSize_; }
  AudioStreamChunkingStrategy chunkingStrategy() const { return chunkingStrategy_; }
  std::size_t bufferCapacity() const { return buffer_.size(); }

 private:
  void place(std::span<const float> samples, std::optional<double> time);
  // Appends `count` samples (zeros when `samples` is null) with the overflow rule.
  void append(const float* samples, std::size_t count, std::size_t limit, std::size_t capacity);
  void advance(std::size_t count);
  Chunk takeChunk();
  // The push consumer as stored: a synchronous callback, or the start of an asynchronous one.
  using Consumer = std::function<void(Chunk& chunk)>;
  std::shared_ptr<const Consumer> currentCallback() const;

  double sampleRate_;
  double chunkDuration_;
  double chunkSkip_;
  int chunkSize_;
  int skipSize_;
  AudioStreamChunkingStrategy chunkingStrategy_;
  AudioConverter converter_;

  mutable std::mutex mutex_;
  std::size_t writeIndex_ = 0;
  std::size_t temporaryChunkSize_ = 0;
  double bufferStartTime_ = 0;
  std::vector<float> buffer_;
  std::shared_ptr<const Consumer> callback_;
};

}  // namespace corvane
