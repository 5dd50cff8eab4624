#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/audio/audio_file.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace corvane {

// A source of audio read block by block from its start, as an audio file delivers it.
class AudioBlockReader {
 public:
  virtual ~AudioBlockReader() = default;
  virtual const platform::audio::FormatRef& processingFormat() const = 0;
  virtual std::uint64_t lengthInFrames() const = 0;
  // Fills `buffer` from the current position up to its capacity; 0 at the end. Throws when the
  // audio cannot be read.
  virtual std::uint32_t read(platform::audio::PcmBuffer& buffer) = 0;
};

// An audio file of any format libsndfile reads.
class AudioFileBlockReader final : public AudioBlockReader {
 public:
  // Throws platform::audio::AudioError(fileFailed) when the file cannot be opened.
  explicit AudioFileBlockReader(const std::filesystem::path& path) : file_(path) {}

  const platform::audio::FormatRef& processingFormat() const override {
    return file_.processingFormat();
  }
  std::uint64_t lengthInFrames() const override { return file_.lengthInFrames(); }
  std::uint32_t read(platform::audio::PcmBuffer& buffer) override { return file_.read(buffer); }

 private:
  platform::audio::AudioFileReader file_;
};

}  // namespace corvane
