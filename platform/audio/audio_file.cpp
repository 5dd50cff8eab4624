#include "platform/audio/audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/audio/audio_error.h"
#include "platform/audio/sndfile_wav.h"

namespace platform::audio {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path,
                       const std::string& reason) {
  throw AudioError(AudioErrorKind::fileFailed, what + " " + path.string() + ": " + reason);
}

// Opens `path` for `flags` as the regular file it must be: not blocking on the open, so that a
// named pipe or a device put at the name fails here instead of holding the caller until someone
// writes to it or forever. Answers the descriptor, blocking again; throws AudioError (fileFailed)
// saying `what` with the reason.
int openRegularFile(const std::filesystem::path& path, int flags, const std::string& what,
                    bool ownOnly) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == ELOOP && (flags & O_NOFOLLOW) != 0)
      fail(what, path, "a link, not the file itself");
    // A pipe nobody reads is not opened for writing at all.
    if (errno == ENXIO) fail(what, path, "not a regular file");
    fail(what, path, std::strerror(errno));
  }
  struct stat info {};
  const char* refusal = nullptr;
  if (::fstat(fd, &info) != 0) {
    refusal = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    refusal = "not a regular file";
  } else if (ownOnly && info.st_uid != ::geteuid()) {
    refusal = "owned by another user";
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    refusal = std::strerror(errno);
  }
  if (refusal != nullptr) {
    ::close(fd);
    fail(what, path, refusal);
  }
  return fd;
}

}  // namespace

void requireOwnRecording(const std::filesystem::path& path) {
  ::close(openRegularFile(path, O_RDONLY | O_NOFOLLOW, "Could not open audio file", true));
}

AudioFileWriter::AudioFileWriter(const std::filesystem::path& path,
                                 const AudioFileSettings& settings, bool replaceExisting)
    : path_(path), settings_(settings) {
  processingFormat_ = makeFormat(settings.sampleRate, settings.channelCount);
  if (!processingFormat_ || settings.sampleRate > std::numeric_limits<int>::max()) {
    fail("Could not create audio file", path, "invalid sample rate or channel count");
  }
  // Recordings are private: the file is made 0600 from the start, a symbolic link planted at
  // the path is refused, and an existing file is only replaced when asked.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (replaceExisting ? O_TRUNC : O_EXCL);
  const int fd = openRegularFile(path, flags, "Could not create audio file", true);
  if (replaceExisting) ::fchmod(fd, 0600);

  SF_INFO info = wavInfo(settings);
  file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!file_) {
    const std::string reason = sf_strerror(nullptr);
    ::close(fd);
    ::unlink(path.c_str());
    fail("Could not create audio file", path, reason);
  }
  setWavWriterOptions(file_);
}

AudioFileWriter::~AudioFileWriter() { close(); }

void AudioFileWriter::write(const PcmBuffer& buffer) {
  if (!file_) fail("Could not write audio file", path_, "the file is closed");
  const std::uint32_t channels = settings_.channelCount;
  if (buffer.channelCount() != channels) {
    fail("Could not write audio file", path_,
         "buffer has " + std::to_string(buffer.channelCount()) + " channels, file has " +
             std::to_string(channels));
  }
  const std::uint32_t frames = buffer.frameLength();
  if (frames == 0) return;
  const float* samples = buffer.channelData(0);
  if (channels > 1) {
    interleaved_.resize(static_cast<std::size_t>(frames) * channels);
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float* plane = buffer.channelData(c);
      for (std::uint32_t i = 0; i < frames; ++i) interleaved_[i * channels + c] = plane[i];
    }
    samples = interleaved_.data();
  }
  errno = 0;
  const sf_count_t written = sf_writef_float(file_, samples, frames);
  const int reason = errno;
  if (written > 0) framesWritten_ += static_cast<std::uint64_t>(written);
  if (written != static_cast<sf_count_t>(frames)) {
    // A full disk is not a broken file: callers tell the user what to free.
    if (reason == ENOSPC || reason == EDQUOT) {
      throw AudioError(AudioErrorKind::diskFull,
                       "Could not write audio file " + path_.string() + ": " + sf_strerror(file_));
    }
    fail("Could not write audio file", path_, sf_strerror(file_));
  }
}

void AudioFileWriter::close() {
  if (!file_) return;
  sf_close(file_);
  file_ = nullptr;
}

AudioFileReader::AudioFileReader(const std::filesystem::path& path) : path_(path) {
  SF_INFO info{};
  const int fd = openRegularFile(path, O_RDONLY, "Could not open audio file", false);
  file_ = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!file_) {
    const std::string reason = sf_strerror(nullptr);
    ::close(fd);
    fail("Could not open audio file", path, reason);
  }
  processingFormat_ = makeFormat(info.samplerate, static_cast<std::uint32_t>(info.channels));
  if (!processingFormat_) {
    sf_close(file_);
    file_ = nullptr;
    fail("Could not open audio file", path, "no sample rate or channels");
  }
  lengthInFrames_ = info.frames > 0 ? static_cast<std::uint64_t>(info.frames) : 0;
}

AudioFileReader::~AudioFileReader() {
  if (file_) sf_close(file_);
}

std::uint32_t AudioFileReader::read(PcmBuffer& buffer) {
  const std::uint32_t channels = processingFormat_->channelCount;
  if (buffer.channelCount() != channels) {
    fail("Could not read audio file", path_, "buffer channel count differs from the file's");
  }
  const std::uint32_t capacity = buffer.frameCapacity();
  interleaved_.resize(static_cast<std::size_t>(capacity) * channels);
  const sf_count_t got = sf_readf_float(file_, interleaved_.data(), capacity);
  if (got < 0) fail("Could not read audio file", path_, sf_strerror(file_));
  framePosition_ += static_cast<std::uint64_t>(got);
  buffer.setFrameLength(0);
  return buffer.appendInterleaved(interleaved_.data(), static_cast<std::uint32_t>(got));
}

void AudioFileReader::seek(std::uint64_t frame) {
  if (frame > lengthInFrames_ ||
      sf_seek(file_, static_cast<sf_count_t>(frame), SEEK_SET) != static_cast<sf_count_t>(frame)) {
    fail("Could not seek in audio file", path_, sf_strerror(file_));
  }
  framePosition_ = frame;
}

std::shared_ptr<PcmBuffer> AudioFileReader::readAll(const std::filesystem::path& path) {
  AudioFileReader reader(path);
  const std::uint64_t length = reader.lengthInFrames();
  if (length == 0) fail("Could not read audio file", path, "the file holds no audio");
  if (length > std::numeric_limits<std::uint32_t>::max()) {
    fail("Could not read audio file", path, "too long for one buffer");
  }
  auto buffer =
      std::make_shared<PcmBuffer>(reader.processingFormat(), static_cast<std::uint32_t>(length));
  reader.read(*buffer);
  if (buffer->frameLength() == 0)
    fail("Could not read audio file", path, "no frames could be read");
  return buffer;
}

}  // namespace platform::audio
