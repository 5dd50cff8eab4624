#include "engine/foundation/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "engine/foundation/app_logger.h"

namespace corvane {

namespace {

const AppLogger& logger() {
  static const AppLogger instance("AudioStream");
  return instance;
}

std::string descriptionOf(AudioStreamError error) {
  switch (error) {
    case AudioStreamError::bufferTooSmall:
      return "The audio stream's buffer cannot hold one chunk.";
    case AudioStreamError::invalidChunkSkip:
      return "The audio stream's chunk skip must be at least one sample and at most one chunk.";
    case AudioStreamError::invalidChunkDuration:
      return "The audio stream's chunk must be at least one sample long.";
    case AudioStreamError::invalidSampleRate:
      return "The audio stream's sample rate must be a positive number.";
  }
  return "Invalid audio stream settings.";
}

// Seconds × rate rounded half away from zero, or none when it is not a usable sample count.
std::optional<long> samplesIn(double seconds, double rate) {
  const double samples = std::round(seconds * rate);
  if (!std::isfinite(samples) || samples < std::numeric_limits<int>::min() ||
      samples > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<long>(samples);
}

double checkedRate(double rate) {
  if (!(rate > 0) || !std::isfinite(rate)) {
    throw AudioStreamException(AudioStreamError::invalidSampleRate);
  }
  return rate;
}

}  // namespace

AudioStreamException::AudioStreamException(AudioStreamError error)
    : KindedError(error, descriptionOf(error)) {}

AudioStream::AudioStream(const Options& options)
    : sampleRate_(checkedRate(options.sampleRate)),
      chunkDuration_(options.chunkDuration),
      chunkSkip_(options.chunkSkip.value_or(options.chunkDuration)),
      chunkSize_(0),
      skipSize_(0),
      chunkingStrategy_(options.chunkingStrategy),
      converter_(platform::audio::makeFormat(sampleRate_, 1)) {
  const auto chunk = samplesIn(chunkDuration_, sampleRate_);
  if (!chunk || *chunk < 1) throw AudioStreamException(AudioStreamError::invalidChunkDuration);
  const auto skip = samplesIn(chunkSkip_, sampleRate_);
  if (!skip || *skip < 1 || *skip > *chunk) {
    throw AudioStreamException(AudioStreamError::invalidChunkSkip);
  }
  const auto capacity =
      samplesIn(options.bufferCapacity.value_or(chunkSkip_ + chunkDuration_), sampleRate_);
  if (!capacity || *capacity < *chunk) {
    throw AudioStreamException(AudioStreamError::bufferTooSmall);
  }
  chunkSize_ = static_cast<int>(*chunk);
  skipSize_ = static_cast<int>(*skip);
  buffer_.assign(static_cast<std::size_t>(*capacity), 0.0f);

  switch (options.startupStrategy) {
    case AudioStreamStartupStrategy::startSilent:
      writeIndex_ = static_cast<std::size_t>(chunkSize_ - skipSize_);
      temporaryChunkSize_ = static_cast<std::size_t>(chunkSize_);
      bufferStartTime_ = options.startTime - (chunkDuration_ - chunkSkip_);
      break;
    case AudioStreamStartupStrategy::rampUpChunkSize:
      temporaryChunkSize_ = static_cast<std::size_t>(skipSize_);
      bufferStartTime_ = options.startTime;
      break;
    case AudioStreamStartupStrategy::waitForFullChunk:
      temporaryChunkSize_ = static_cast<std::size_t>(chunkSize_);
      bufferStartTime_ = options.startTime;
      break;
  }
}

void AudioStream::setCallback(Callback callback) {
  std::shared_ptr<const Consumer> stored;
  if (callback) {
    stored = std::make_shared<const Consumer>(
        [callback = std::move(callback)](Chunk& chunk) { callback(chunk.samples, chunk.time); });
  }
  std::lock_guard lock(mutex_);
  callback_ = std::move(stored);
}

void AudioStream::setAsyncCallback(std::optional<TaskPriority> priority, AsyncCallback callback) {
  std::shared_ptr<const Consumer> stored;
  if (callback) {
    // Shared, so tasks still running keep the function alive when the stream replaces or drops
    // it.
    auto function = std::make_shared<const AsyncCallback>(std::move(callback));
    stored = std::make_shared<const Consumer>([priority, function](Chunk& chunk) {
      try {
        startDetachedTask(priority, [function, chunk = std::move(chunk)]() mutable {
          try {
            (*function)(std::move(chunk.samples), chunk.time);
          } catch (const std::exception& error) {
            logger().error(std::string("An asynchronous chunk consumer failed: ") + error.what());
          } catch (...) {
            logger().error("An asynchronous chunk consumer failed");
          }
        });
      } catch (const std::exception& error) {
        logger().error(std::string("No task could take an audio chunk; it is dropped: ") +
                       error.what());
      }
    });
  }
  std::lock_guard lock(mutex_);
  callback_ = std::move(stored);
}

void AudioStream::removeCallback() {
  std::lock_guard lock(mutex_);
  callback_.reset();
}

std::shared_ptr<const AudioStream::Consumer> AudioStream::currentCallback() const {
  std::lock_guard lock(mutex_);
  return callback_;
}

void AudioStream::write(const platform::audio::PcmBuffer& buffer, std::optional<double> time) {
  const std::vector<float> samples = converter_.resampleBuffer(buffer);
  write(samples, time);
}

void AudioStream::write(std::span<const float> samples, std::optional<double> time) {
  if (samples.empty()) return;
  {
    std::lock_guard lock(mutex_);
    place(samples, time);
  }
  auto callback = currentCallback();
  while (callback) {
    Chunk chunk;
    {
      std::lock_guard lock(mutex_);
      if (writeIndex_ < temporaryChunkSize_) return;
      chunk = takeChunk();
    }
    (*callback)(chunk);
    callback = currentCallback();
  }
}

void AudioStream::place(std::span<const float> samples, std::optional<double> time) {
  const std::size_t n = samples.size();
  const std::size_t capacity = buffer_.size();
  const std::size_t limit = chunkingStrategy_ == AudioStreamChunkingStrategy::useMostRecent
                                ? temporaryChunkSize_
                                : capacity;
  if (time) {
    const double expectedEnd = std::round(bufferStartTime_ * sampleRate_) +
                               static_cast<double>(writeIndex_) + static_cast<double>(n);
    const double gap = std::round(*time * sampleRate_) - expectedEnd;
    if (gap > 0) {
      // Missing audio becomes silence, leaving room for the block itself.
      const std::size_t zeros = static_cast<std::size_t>(std::min(gap, 1e15));
      append(nullptr, zeros, limit > n ? limit - n : 0, capacity > n ? capacity - n : 0);
    } else if (gap < 0) {
      const double rewound = static_cast<double>(writeIndex_) + gap;
      if (rewound < 0) {
        bufferStartTime_ += rewound / sampleRate_;
        writeIndex_ = 0;
      } else {
        writeIndex_ = static_cast<std::size_t>(rewound);
      }
    }
  }
  append(samples.data(), n, limit, capacity);
}

void AudioStream::append(const float* samples, std::size_t count, std::size_t limit,
                         std::size_t capacity) {
  if (writeIndex_ + count > capacity) {
    // Drop the oldest audio so exactly `limit` samples are buffered after the append.
    const std::size_t drop = writeIndex_ + count - std::min(limit, writeIndex_ + count);
    if (drop >= writeIndex_) {
      const std::size_t skipped = drop - writeIndex_;
      bufferStartTime_ += static_cast<double>(drop) / sampleRate_;
      writeIndex_ = 0;
      count -= skipped;
      if (samples != nullptr) samples += skipped;
    } else {
      advance(drop);
    }
  }
  float* destination = buffer_.data() + writeIndex_;
  if (samples != nullptr) {
    std::memcpy(destination, samples, count * sizeof(float));
  } else {
    std::fill(destination, destination + count, 0.0f);
  }
  writeIndex_ += count;
}

void AudioStream::advance(std::size_t count) {
  count = std::min(count, writeIndex_);
  std::memmove(buffer_.data(), buffer_.data() + count, (writeIndex_ - count) * sizeof(float));
  writeIndex_ -= count;
  bufferStartTime_ += static_cast<double>(count) / sampleRate_;
}

AudioStream::Chunk AudioStream::takeChunk() {
  Chunk chunk;
  const std::size_t size = temporaryChunkSize_;
  if (chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip) {
    chunk.samples.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
    chunk.time = bufferStartTime_;
  } else {
    const std::size_t start = writeIndex_ - size;
    chunk.samples.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(start),
                         buffer_.begin() + static_cast<std::ptrdiff_t>(writeIndex_));
    chunk.time = bufferStartTime_ + static_cast<double>(start) / sampleRate_;
  }
  const auto full = static_cast<std::size_t>(chunkSize_);
  if (size == full) {
    if (chunkingStrategy_ == AudioStreamChunkingStrategy::useFixedSkip) {
      advance(static_cast<std::size_t>(skipSize_));
    } else {
      advance(writeIndex_ - static_cast<std::size_t>(overlapSize()));
    }
  } else {
    temporaryChunkSize_ = std::min(full, size + static_cast<std::size_t>(skipSize_));
  }
  return chunk;
}

std::optional<AudioStream::Chunk> AudioStream::readChunk() {
  std::lock_guard lock(mutex_);
  if (writeIndex_ < temporaryChunkSize_) return std::nullopt;
  return takeChunk();
}

bool AudioStream::hasFullChunk() const {
  std::lock_guard lock(mutex_);
  return writeIndex_ >= temporaryChunkSize_;
}

}  // namespace corvane
