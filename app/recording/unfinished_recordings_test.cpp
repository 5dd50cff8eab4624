#include "app/recording/unfinished_recordings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/recording/testing/wav_files.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/helper_process.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using testing::kOneSecondBytes;
using testing::writeUnclosedRecording;

class UnfinishedRecordingsTest : public ::testing::Test {
 protected:
  fs::path temporary() const { return root.path() / "tmp"; }
  fs::path unfinished() const { return UnfinishedRecordings::folderURL(root.path() / "data"); }

  void SetUp() override { fs::create_directories(temporary()); }

  // A leftover recording with `sampleBytes` of audio, last written `age` ago.
  fs::path leftover(const std::string& name, std::size_t sampleBytes,
                    std::chrono::seconds age = std::chrono::seconds(0)) {
    const auto file = temporary() / name;
    writeUnclosedRecording(file, sampleBytes);
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    return file;
  }

  std::vector<std::string> unfinishedNames() const {
    std::vector<std::string> names;
    for (const auto& item : UnfinishedRecordings::list(unfinished()))
      names.push_back(item.url.filename().string());
    return names;
  }

  platform::testing::TemporaryFolder root;
};

TEST_F(UnfinishedRecordingsTest, FolderLiesInTheDiagnosticsOfTheDataFolder) {
  EXPECT_EQ(UnfinishedRecordings::folderURL("/data/sayl"),
            fs::path("/data/sayl/Diagnostics/Unfinished"));
}

struct KeepCase {
  const char* name;
  std::size_t sampleBytes;
  bool kept;
};

// Names the case in test output.
void PrintTo(const KeepCase& testCase, std::ostream* out) { *out << testCase.name; }

class UnfinishedRecordingsKeepTest : public UnfinishedRecordingsTest,
                                     public ::testing::WithParamInterface<KeepCase> {};

TEST_P(UnfinishedRecordingsKeepTest, KeepsOnlyASecondOrMore) {
  const auto recording = leftover("sayl-recording-a.wav", GetParam().sampleBytes);

  const auto kept = UnfinishedRecordings::keep(recording, unfinished());

  EXPECT_FALSE(fs::exists(recording));
  if (!GetParam().kept) {
    EXPECT_EQ(kept, std::nullopt);
    EXPECT_TRUE(unfinishedNames().empty());
    return;
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, unfinished() / "sayl-recording-a.wav");
  EXPECT_EQ(testing::readLittleEndian32At(*kept, 40), GetParam().sampleBytes / 4 * 4);
  // Stamped now.
  EXPECT_LT(fs::file_time_type::clock::now() - fs::last_write_time(*kept), std::chrono::minutes(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnfinishedRecordingsKeepTest,
                         ::testing::Values(KeepCase{"JustUnderASecond", kOneSecondBytes - 1, false},
                                           KeepCase{"OneSecond", kOneSecondBytes, true},
                                           KeepCase{"NoAudio", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnfinishedRecordingsTest, KeptRecordingsArePrivateToTheUser) {
  const auto kept =
      UnfinishedRecordings::keep(leftover("sayl-recording-a.wav", kOneSecondBytes), unfinished());

  ASSERT_TRUE(kept);
  EXPECT_EQ(fs::status(unfinished()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(*kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(UnfinishedRecordingsTest, NotAWavFileIsDeleted) {
  const auto file = temporary() / "sayl-recording-a.wav";
  std::ofstream(file) << std::string(100000, 'x');

  EXPECT_EQ(UnfinishedRecordings::keep(file, unfinished()), std::nullopt);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(UnfinishedRecordingsTest, KeepingASixthDeletesTheOldestWithItsNote) {
  for (int index = 0; index < 5; ++index) {
    const auto name = "sayl-recording-" + std::to_string(index) + ".wav";
    ASSERT_TRUE(UnfinishedRecordings::moveIntoFolder(
        leftover(name, kOneSecondBytes), unfinished(),
        fs::file_time_type::clock::now() - std::chrono::hours(10 - index)));
  }
  std::ofstream(unfinished() / "sayl-recording-0.txt") << "live typing missed words";

  ASSERT_TRUE(UnfinishedRecordings::keep(leftover("sayl-recording-new.wav", kOneSecondBytes),
                                         unfinished()));

  EXPECT_EQ(unfinishedNames(),
            (std::vector<std::string>{"sayl-recording-new.wav", "sayl-recording-4.wav",
                                      "sayl-recording-3.wav", "sayl-recording-2.wav",
                                      "sayl-recording-1.wav"}));
  EXPECT_FALSE(fs::exists(unfinished() / "sayl-recording-0.txt"));
}

TEST_F(UnfinishedRecordingsTest, SalvageKeepsTheFiveNewestWithTheirOwnDates) {
  for (int index = 0; index < 7; ++index)
    leftover("sayl-recording-" + std::to_string(index) + ".wav", 3 * kOneSecondBytes,
             std::chrono::hours(index + 1));
  const auto shortOne = leftover("sayl-recording-short.wav", 100);
  const auto otherName = leftover("other-recording.wav", kOneSecondBytes);
  const auto otherExtension = leftover("sayl-recording-x.WAV", kOneSecondBytes);
  const auto fifthNewestDate = fs::last_write_time(temporary() / "sayl-recording-4.wav");

  collectUnfinishedRecordings(temporary(), unfinished());

  EXPECT_EQ(unfinishedNames(),
            (std::vector<std::string>{"sayl-recording-0.wav", "sayl-recording-1.wav",
                                      "sayl-recording-2.wav", "sayl-recording-3.wav",
                                      "sayl-recording-4.wav"}));
  EXPECT_FALSE(fs::exists(temporary() / "sayl-recording-5.wav"));
  EXPECT_FALSE(fs::exists(temporary() / "sayl-recording-6.wav"));
  EXPECT_FALSE(fs::exists(shortOne));
  EXPECT_TRUE(fs::exists(otherName));
  EXPECT_TRUE(fs::exists(otherExtension));
  const auto oldest = UnfinishedRecordings::list(unfinished()).back();
  EXPECT_EQ(oldest.date, fifthNewestDate);
}

TEST_F(UnfinishedRecordingsTest, SalvageLogsWhatItKeptWhereAndWhatItDeleted) {
  leftover("sayl-recording-long.wav", 3 * kOneSecondBytes, std::chrono::hours(1));
  leftover("sayl-recording-short.wav", 100);
  platform::log::ScopedCaptureSink logs;

  collectUnfinishedRecordings(temporary(), unfinished());

  std::vector<std::string> messages;
  for (const auto& record : logs.records()) messages.push_back(record.message);
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "Deleted leftover recording sayl-recording-short.wav: unreadable or "
                "under a second",
                "Salvaged leftover recording sayl-recording-long.wav into " + unfinished().string(),
            }));
}

TEST_F(UnfinishedRecordingsTest, SalvageOfAMissingFolderDoesNothing) {
  collectUnfinishedRecordings(root.path() / "missing", unfinished());
  EXPECT_FALSE(fs::exists(unfinished()));
}

TEST_F(UnfinishedRecordingsTest, ListHoldsOnlyWavFilesNewestFirst) {
  fs::create_directories(unfinished());
  const auto now = fs::file_time_type::clock::now();
  for (const auto& [name, age] : std::vector<std::pair<std::string, int>>{
           {"b.wav", 2}, {"a.wav", 1}, {"c.wav", 3}, {"a.txt", 0}}) {
    std::ofstream(unfinished() / name) << "x";
    fs::last_write_time(unfinished() / name, now - std::chrono::hours(age));
  }

  const auto items = UnfinishedRecordings::list(unfinished());

  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0],
            (UnfinishedRecordings::Item{unfinished() / "a.wav", now - std::chrono::hours(1)}));
  EXPECT_EQ(items[1].url.filename(), "b.wav");
  EXPECT_EQ(items[2].url.filename(), "c.wav");
  EXPECT_TRUE(UnfinishedRecordings::list(root.path() / "missing").empty());
}

// A recording's length is read only from a regular file: a pipe at the name has none, at once.
TEST_F(UnfinishedRecordingsTest, ARecordingsLengthIsReadOnlyFromARegularFile) {
  const fs::path recorded = leftover("sayl-recording-1.wav", kOneSecondBytes);
  ASSERT_TRUE(UnfinishedRecordings::keep(recorded, unfinished()).has_value());
  const auto kept = UnfinishedRecordings::list(unfinished());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(UnfinishedRecordings::audioDuration(kept.front().url), 1.0);
  const fs::path pipe = temporary() / "sayl-recording-pipe.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(UnfinishedRecordings::audioDuration(pipe), std::nullopt);
}

TEST_F(UnfinishedRecordingsTest, DeleteRemovesTheRecordingAndItsNote) {
  fs::create_directories(unfinished());
  std::ofstream(unfinished() / "r.wav") << "x";
  std::ofstream(unfinished() / "r.txt") << "note";

  UnfinishedRecordings::deleteRecording(unfinished() / "r.wav");
  UnfinishedRecordings::deleteRecording(unfinished() / "r.wav");

  EXPECT_FALSE(fs::exists(unfinished() / "r.wav"));
  EXPECT_FALSE(fs::exists(unfinished() / "r.txt"));
}

TEST_F(UnfinishedRecordingsTest, AudioDurationIsFramesOverRate) {
  const auto file = temporary() / "three-seconds.wav";
  SF_INFO info{};
  info.samplerate = 16000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(out, nullptr);
  const std::vector<float> samples(48000, 0.25f);
  sf_writef_float(out, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(out);
  std::ofstream(temporary() / "not-audio.wav") << "hello";

  EXPECT_EQ(UnfinishedRecordings::audioDuration(file), 3.0);
  EXPECT_EQ(UnfinishedRecordings::audioDuration(temporary() / "not-audio.wav"), std::nullopt);
  EXPECT_EQ(UnfinishedRecordings::audioDuration(temporary() / "missing.wav"), std::nullopt);
}

// Other tests of this program may run beside this one, so only the positive answer is certain.
TEST(AnotherInstance, IsSeenWhileASecondProcessOfTheSameProgramRuns) {
  const pid_t child = platform::testing::forkTiedChild();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  EXPECT_TRUE(isAnotherInstanceRunning());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace sayl
