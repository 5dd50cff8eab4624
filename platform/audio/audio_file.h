#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

struct sf_private_tag;

namespace platform::audio {

enum class SampleEncoding { float32, pcm16 };

// What a WAV file holds: rate, channels and sample encoding.
struct AudioFileSettings {
  double sampleRate = 16000;
  std::uint32_t channelCount = 1;
  SampleEncoding encoding = SampleEncoding::float32;

  friend bool operator==(const AudioFileSettings&, const AudioFileSettings&) = default;
};

// Writes a RIFF/WAVE file from float buffers. The file is created readable by its owner only
// (0600), never through a symbolic link, and by default never over an existing file. Its header
// holds the right sizes once the writer is closed or destroyed; the "data" chunk is the last one,
// so its samples run to the end of the file.
class AudioFileWriter {
 public:
  // Throws AudioError (fileFailed) with the path and the reason.
  AudioFileWriter(const std::filesystem::path& path, const AudioFileSettings& settings,
                  bool replaceExisting = false);
  ~AudioFileWriter();
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const AudioFileSettings& settings() const { return settings_; }
  // The float format write() takes.
  const FormatRef& processingFormat() const { return processingFormat_; }
  std::uint64_t framesWritten() const { return framesWritten_; }

  // Writes the buffer's valid frames; its channel count must be the file's. Throws AudioError:
  // diskFull when the volume or the user's quota has no room left, fileFailed on any other short
  // write or a channel mismatch.
  void write(const PcmBuffer& buffer);
  // Finishes the header and closes the file; later writes throw. Idempotent.
  void close();

 private:
  std::filesystem::path path_;
  AudioFileSettings settings_;
  FormatRef processingFormat_;
  sf_private_tag* file_ = nullptr;
  std::uint64_t framesWritten_ = 0;
  std::vector<float> interleaved_;
};

// Checks that the recording at `path` is still what the recorder made: a regular file of the
// user's own, reached without a link. Throws AudioError (fileFailed) "Could not open audio file
// <path>: <why>" otherwise. Opening it never waits, whatever was put at the name.
void requireOwnRecording(const std::filesystem::path& path);

// Reads an audio file of any format libsndfile knows as 32-bit float. Only a regular file is
// read: a named pipe or a device at the path is refused at once, never waited on.
class AudioFileReader {
 public:
  // Throws AudioError (fileFailed) with the path and the reason.
  explicit AudioFileReader(const std::filesystem::path& path);
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The file's rate and channel count as a float format.
  const FormatRef& processingFormat() const { return processingFormat_; }
  std::uint64_t lengthInFrames() const { return lengthInFrames_; }
  // The frame the next read starts at.
  std::uint64_t framePosition() const { return framePosition_; }

  // Reads on from the current position into `buffer` (of processingFormat()'s channel count),
  // replacing its content, up to its capacity; returns the frames read (0 at the end).
  std::uint32_t read(PcmBuffer& buffer);
  // Moves the read position to `frame` (at most lengthInFrames()); throws AudioError (fileFailed)
  // when the file cannot seek there.
  void seek(std::uint64_t frame);

  // The whole file in one buffer. Throws AudioError (fileFailed), also for an empty file or one
  // longer than a 32-bit frame count.
  static std::shared_ptr<PcmBuffer> readAll(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
  FormatRef processingFormat_;
  sf_private_tag* file_ = nullptr;
  std::uint64_t lengthInFrames_ = 0;
  std::uint64_t framePosition_ = 0;
  std::vector<float> interleaved_;
};

}  // namespace platform::audio
