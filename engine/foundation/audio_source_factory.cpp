#include "engine/foundation/audio_source_factory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "engine/foundation/rate_text.h"
#include "platform/audio/audio_converter.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_file.h"
#include "platform/uuid/uuid.h"

namespace corvane {

using platform::audio::FormatRef;
using platform::audio::PcmBuffer;

namespace {

constexpr std::uint32_t kBlockFrames = 16384;

// Removes the temporary file and its folder unless the source took them over.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (kept_) return;
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
    if (!folder_.empty()) std::filesystem::remove(folder_, ignored);
  }

  // A new private folder under the temporary folder and an empty file in it, opened for writing.
  void create() {
    std::string pattern =
        (std::filesystem::temp_directory_path() /
         (std::string(DiskBackedAudioSampleSource::privateFolderPrefix) + "XXXXXX"))
            .string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw AudioSourceError::processingFailed("Failed to create temporary audio buffer at " +
                                               pattern + ": " + std::strerror(errno));
    }
    folder_ = pattern;
    path_ = folder_ / ("corvane-streaming-" + platform::Uuid::random().uuidString() + ".raw");
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      throw AudioSourceError::processingFailed("Failed to create temporary audio buffer at " +
                                               path_.string());
    }
  }

  void write(const float* samples, std::size_t count) {
    const char* bytes = reinterpret_cast<const char*>(samples);
    std::size_t left = count * sizeof(float);
    while (left > 0) {
      const ssize_t written = ::write(fd_, bytes, left);
      if (written < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "write " + path_.string());
      }
      bytes += written;
      left -= static_cast<std::size_t>(written);
    }
  }

  void synchroniseAndClose() {
    if (::fsync(fd_) != 0) {
      throw std::system_error(errno, std::generic_category(), "fsync " + path_.string());
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
      throw std::system_error(errno, std::generic_category(), "close " + path_.string());
    }
  }

  const std::filesystem::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace

AudioSourceError AudioSourceError::processingFailed(const std::string& message) {
  return AudioSourceError(AudioSourceErrorKind::processingFailed, "Processing failed: " + message);
}

AudioSourceFactory::Result AudioSourceFactory::makeDiskBackedSource(
    const std::filesystem::path& file, int targetSampleRate) const {
  const auto started = std::chrono::steady_clock::now();
  TemporaryFile temporary;
  try {
    platform::audio::AudioFileReader reader(file);
    const FormatRef input = reader.processingFormat();
    const FormatRef output = platform::audio::makeFormat(targetSampleRate, 1);
    if (!output) {
      throw AudioSourceError::processingFailed("Unsupported target sample rate " +
                                               std::to_string(targetSampleRate));
    }
    temporary.create();
    auto converter = platform::audio::AudioConverter::make(input, output);
    if (!converter) {
      throw AudioSourceError::processingFailed("Unsupported audio format " + input->description() +
                                               "; failed to create converter");
    }
    logger_.debug("Streaming conversion " + rateText(input->sampleRate) + "Hz×" +
                  std::to_string(input->channelCount) + "ch → " + rateText(output->sampleRate) +
                  "Hz×" + std::to_string(output->channelCount) + "ch");

    std::int64_t tracked = 0;
    try {
      const auto outputFrames = static_cast<std::uint32_t>(
          std::ceil(output->sampleRate * kBlockFrames / input->sampleRate));
      auto inputBuffer = PcmBuffer::make(input, kBlockFrames);
      if (!inputBuffer) {
        throw AudioSourceError::processingFailed("Failed to allocate input buffer (" +
                                                 std::to_string(kBlockFrames) + " frames)");
      }
      auto outputBuffer =
          PcmBuffer::make(output, std::max(converter->outputCapacityFor(kBlockFrames), 1024u));
      if (!outputBuffer) {
        throw AudioSourceError::processingFailed("Failed to allocate output buffer (" +
                                                 std::to_string(outputFrames) + " frames)");
      }
      const auto writeOut = [&] {
        temporary.write(outputBuffer->channelData(0), outputBuffer->frameLength());
        tracked += outputBuffer->frameLength();
      };
      std::uint64_t position = 0;
      const std::uint64_t length = reader.lengthInFrames();
      while (position < length) {
        std::uint32_t frames = 0;
        try {
          frames = reader.read(*inputBuffer);
        } catch (const platform::audio::AudioError& error) {
          throw AudioSourceError::processingFailed(std::string("Failed while reading audio: ") +
                                                   error.what());
        }
        if (frames == 0) {
          logger_.warning("Audio ended after " + std::to_string(position) + " of " +
                          std::to_string(length) + " frames; keeping what was read");
          break;
        }
        position += frames;
        outputBuffer->setFrameLength(0);
        try {
          converter->convert(*inputBuffer, *outputBuffer);
        } catch (const platform::audio::AudioError& error) {
          throw AudioSourceError::processingFailed(std::string("Audio conversion failed: ") +
                                                   error.what());
        }
        writeOut();
      }
      while (true) {
        outputBuffer->setFrameLength(0);
        if (converter->flush(*outputBuffer) == 0) break;
        writeOut();
      }
    } catch (const std::exception& error) {
      logger_.error(std::string("Streaming conversion failed before file mapping: ") +
                    error.what());
      throw;
    }

    temporary.synchroniseAndClose();
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(temporary.path(), sizeError);
    if (!sizeError)
      logger_.debug("Streaming audio temp file size=" + std::to_string(size) + " bytes");
    logger_.debug("Streaming audio total samples=" + std::to_string(tracked));

    DiskBackedAudioSampleSource source(temporary.path());
    if (source.sampleCount() != tracked) {
      logger_.warning(
          "Mapped sample count mismatch (reported=" + std::to_string(source.sampleCount()) +
          ", tracked=" + std::to_string(tracked) + "); continuing");
    }
    temporary.keep();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return Result{std::move(source), elapsed};
  } catch (const AudioSourceError&) {
    throw;
  } catch (const std::exception& error) {
    const std::string message =
        std::string("Streaming audio source creation failed: ") + error.what();
    logger_.error(message);
    throw AudioSourceError::processingFailed(message);
  }
}

}  // namespace corvane
