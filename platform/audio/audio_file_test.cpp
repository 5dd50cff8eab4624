#include "platform/audio/audio_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/audio/audio_error.h"

namespace platform::audio {
namespace {

class AudioFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sayl-audio-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::shared_ptr<PcmBuffer> samples(std::uint32_t channels, const std::vector<float>& values) {
    auto buffer = PcmBuffer::make(makeFormat(16000, channels), 64);
    buffer->appendInterleaved(values.data(), static_cast<std::uint32_t>(values.size() / channels));
    return buffer;
  }

  std::filesystem::path folder_;
};

TEST_F(AudioFileTest, FloatFileReadsBackExactlyAndIsPrivate) {
  const auto path = folder_ / "take.wav";
  {
    AudioFileWriter writer(path, {});
    writer.write(*samples(1, {0.5f, -0.25f, 1.5f}));
    writer.write(*samples(1, {0.125f}));
    EXPECT_EQ(writer.framesWritten(), 4u);
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  AudioFileReader reader(path);
  EXPECT_EQ(*reader.processingFormat(), (AudioFormat{16000, 1}));
  EXPECT_EQ(reader.lengthInFrames(), 4u);
  EXPECT_EQ(reader.path(), path);
  // The position moves with every read and seek.
  auto two = PcmBuffer::make(reader.processingFormat(), 2);
  EXPECT_EQ(reader.framePosition(), 0u);
  reader.seek(1);
  EXPECT_EQ(reader.read(*two), 2u);
  EXPECT_EQ(reader.framePosition(), 3u);
  EXPECT_EQ(two->samples(0)[0], -0.25f);
  EXPECT_EQ(reader.read(*two), 1u);
  EXPECT_EQ(reader.framePosition(), 4u);
  EXPECT_EQ(reader.read(*two), 0u);
  EXPECT_EQ(reader.framePosition(), 4u);
  auto all = AudioFileReader::readAll(path);
  EXPECT_EQ(std::vector<float>(all->samples(0).begin(), all->samples(0).end()),
            (std::vector<float>{0.5f, -0.25f, 1.5f, 0.125f}));  // float keeps values beyond ±1
}

TEST_F(AudioFileTest, FloatWavEndsWithItsDataChunk) {
  const auto path = folder_ / "layout.wav";
  {
    AudioFileWriter writer(path, {});
    writer.write(*samples(1, {0.1f, 0.2f, 0.3f}));
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  EXPECT_EQ(std::string(bytes.data() + 8, 4), "WAVE");
  // Walk the chunks: the last is "data", and its samples run to the end of the file.
  std::size_t at = 12;
  std::string last;
  std::uint32_t lastSize = 0;
  std::size_t lastStart = 0;
  while (at + 8 <= bytes.size()) {
    last.assign(bytes.data() + at, 4);
    std::memcpy(&lastSize, bytes.data() + at + 4, 4);
    lastStart = at + 8;
    at = lastStart + lastSize + (lastSize & 1);
  }
  EXPECT_EQ(last, "data");
  EXPECT_EQ(lastSize, 3 * sizeof(float));
  EXPECT_EQ(lastStart + lastSize, bytes.size());
}

TEST_F(AudioFileTest, SixteenBitFilesRoundAndClip) {
  const auto path = folder_ / "pcm.wav";
  {
    AudioFileWriter writer(
        path, {.sampleRate = 8000, .channelCount = 2, .encoding = SampleEncoding::pcm16});
    auto buffer = PcmBuffer::make(makeFormat(8000, 2), 4);
    const std::vector<float> frames{0.5f, -0.5f, 2.0f, -2.0f};
    buffer->appendInterleaved(frames.data(), 2);
    writer.write(*buffer);
  }
  auto all = AudioFileReader::readAll(path);
  ASSERT_EQ(all->channelCount(), 2u);
  EXPECT_NEAR(all->channelData(0)[0], 0.5f, 1.0 / 32768);
  EXPECT_NEAR(all->channelData(1)[0], -0.5f, 1.0 / 32768);
  EXPECT_NEAR(all->channelData(0)[1], 1.0f, 1.0 / 16384);  // clipped, not wrapped around
  EXPECT_NEAR(all->channelData(1)[1], -1.0f, 1.0 / 16384);
}

TEST_F(AudioFileTest, NeverWritesThroughALinkOrOverAnExistingFileUnlessAsked) {
  const auto existing = folder_ / "existing.wav";
  std::ofstream(existing) << "keep";
  const auto target = folder_ / "target";
  std::ofstream(target) << "victim";
  const auto link = folder_ / "link.wav";
  std::filesystem::create_symlink(target, link);

  EXPECT_THROW(AudioFileWriter(existing, {}), AudioError);
  EXPECT_THROW(AudioFileWriter(link, {}, true), AudioError);
  std::ifstream victim(target);
  std::string text;
  victim >> text;
  EXPECT_EQ(text, "victim");

  ::chmod(existing.c_str(), 0644);
  {
    AudioFileWriter writer(existing, {}, true);
    writer.write(*samples(1, {0.25f}));
  }
  struct stat info {};
  ASSERT_EQ(::stat(existing.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(AudioFileReader(existing).lengthInFrames(), 1u);
}

TEST_F(AudioFileTest, ReportsMisuseAndUnreadableFiles) {
  const auto path = folder_ / "mono.wav";
  AudioFileWriter writer(path, {});
  EXPECT_THROW(writer.write(*samples(2, {0.1f, 0.2f})), AudioError);
  writer.close();
  EXPECT_THROW(writer.write(*samples(1, {0.1f})), AudioError);
  EXPECT_THROW(AudioFileReader::readAll(path), AudioError);  // no frames
  EXPECT_THROW(AudioFileReader(folder_ / "missing.wav"), AudioError);
  const auto text = folder_ / "notes.wav";
  std::ofstream(text) << "not audio at all";
  EXPECT_THROW(AudioFileReader{text}, AudioError);
  EXPECT_THROW(AudioFileWriter(folder_ / "no-folder" / "x.wav", {}), AudioError);
}

// What may stand at a recording's name once it was written: only the file itself passes as a
// recording; a pipe or a device is refused by every reader at once, where an open would wait for
// a writer that never comes.
TEST_F(AudioFileTest, OnlyARegularFileIsReadAndOnlyTheUsersOwnWithoutALinkIsARecording) {
  const auto recorded = folder_ / "recorded.wav";
  {
    AudioFileWriter writer(recorded, {});
    writer.write(*samples(1, {0.25f}));
  }
  const auto link = folder_ / "link.wav";
  std::filesystem::create_symlink(recorded, link);
  const auto pipe = folder_ / "pipe.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto device = std::filesystem::path("/dev/zero");

  const auto refusal = [](const auto& open) {
    try {
      open();
    } catch (const AudioError& error) {
      return std::string(error.what());
    }
    return std::string();
  };
  EXPECT_NO_THROW(requireOwnRecording(recorded));
  EXPECT_EQ(refusal([&] { requireOwnRecording(link); }),
            "Could not open audio file " + link.string() + ": a link, not the file itself");
  for (const auto& path : {pipe, device}) {
    const std::string expected =
        "Could not open audio file " + path.string() + ": not a regular file";
    EXPECT_EQ(refusal([&] { requireOwnRecording(path); }), expected);
    EXPECT_EQ(refusal([&] { AudioFileReader reader(path); }), expected);
    EXPECT_EQ(refusal([&] { AudioFileWriter writer(path, {}, true); }),
              "Could not create audio file " + path.string() + ": not a regular file");
  }
  // A file the user chose may be reached through a link.
  EXPECT_EQ(AudioFileReader(link).lengthInFrames(), 1u);

  if (::geteuid() != 0) return;  // only root can give a file away
  ASSERT_EQ(::chown(recorded.c_str(), 65534, 65534), 0);
  EXPECT_EQ(refusal([&] { requireOwnRecording(recorded); }),
            "Could not open audio file " + recorded.string() + ": owned by another user");
  EXPECT_EQ(refusal([&] { AudioFileWriter writer(recorded, {}, true); }),
            "Could not create audio file " + recorded.string() + ": owned by another user");
}

}  // namespace
}  // namespace platform::audio
