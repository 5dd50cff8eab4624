#include "whisper/shell/result_writers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temporary_folder.h"
#include "whisper/decoding/transcription_result.h"
#include "whisper/decoding/transcription_result_coding.h"

namespace result_writers_test {
namespace {

namespace fs = std::filesystem;
using larkspur::ResultWriting;
using larkspur::TranscriptionResult;
using larkspur::TranscriptionSegment;
using larkspur::WordTiming;

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TranscriptionSegment segment(float start, float end, std::string text,
                             std::optional<std::vector<WordTiming>> words = std::nullopt) {
  TranscriptionSegment made;
  made.start = start;
  made.end = end;
  made.text = std::move(text);
  made.words = std::move(words);
  return made;
}

// Two timed words, a segment without words and one whose word list is empty.
TranscriptionResult threeSegments() {
  std::vector<TranscriptionSegment> segments = {
      segment(
          0, 1.5f, " Hello there",
          std::vector<WordTiming>{{" Hello", {}, 0, 0.5f, 0.9f}, {" there", {}, 0.5f, 1.5f, 0.8f}}),
      segment(65.25f, 67, " --> and 100%"),
      segment(3661.5f, 3662, " late", std::vector<WordTiming>{}),
  };
  return TranscriptionResult(" Hello there --> and 100% late", segments, "en", {});
}

TEST(ResultWriting, TimestampsAreTruncatedInSinglePrecision) {
  struct Case {
    float seconds;
    bool alwaysIncludeHours;
    const char* marker;
    const char* expected;
  };
  const Case cases[] = {
      {65.25f, true, ",", "00:01:05,250"},  {65.25f, false, ".", "01:05.250"},
      {3661.5f, true, ",", "01:01:01,500"}, {3661.5f, false, ".", "01:01:01.500"},
      {2.3f, true, ",", "00:00:02,299"},    {0, false, ".", "00:00.000"},
      {59.999f, false, "%d", "00:59%d999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResultWriting::formatTimestamp(c.seconds, c.alwaysIncludeHours, c.marker), c.expected)
        << c.seconds;
  }
}

TEST(ResultWriting, SubtitlesHaveOneEntryPerTimedWordOrPerSegment) {
  platform::testing::TemporaryFolder folder;
  const TranscriptionResult result = threeSegments();
  const auto srt = larkspur::WriteSRT(folder.path()).write(result, "talk");
  ASSERT_FALSE(srt.error);
  EXPECT_EQ(*srt.location, "file://" + (folder / "talk.srt").string());
  EXPECT_EQ(contentsOf(folder / "talk.srt"),
            "1\n00:00:00,000 --> 00:00:00,500\n Hello\n\n"
            "2\n00:00:00,500 --> 00:00:01,500\n there\n\n"
            "3\n00:01:05,250 --> 00:01:07,000\n --> and 100%\n\n"
            "4\n01:01:01,500 --> 01:01:02,000\n late\n\n");
  const auto vtt = larkspur::WriteVTT(folder.path()).write(result, "talk");
  ASSERT_FALSE(vtt.error);
  EXPECT_EQ(contentsOf(folder / "talk.vtt"),
            "WEBVTT\n\n"
            "00:00.000 --> 00:00.500\n Hello\n\n"
            "00:00.500 --> 00:01.500\n there\n\n"
            "01:05.250 --> 01:07.000\n --> and 100%\n\n"
            "01:01:01.500 --> 01:01:02.000\n late\n\n");

  const TranscriptionResult empty("", {}, "en", {});
  ASSERT_FALSE(larkspur::WriteSRT(folder.path()).write(empty, "empty").error);
  ASSERT_FALSE(larkspur::WriteVTT(folder.path()).write(empty, "empty").error);
  EXPECT_EQ(contentsOf(folder / "empty.srt"), "");
  EXPECT_EQ(contentsOf(folder / "empty.vtt"), "WEBVTT\n\n");
}

TEST(ResultWriting, JsonHoldsTheStoredFormAndReplacesTheFileWhole) {
  platform::testing::TemporaryFolder folder;
  const fs::path target = folder / "talk.json";
  const fs::path earlier = folder / "earlier.json";
  { std::ofstream(target) << "old"; }
  // A second name for the old file: writing in place would change it too.
  fs::create_hard_link(target, earlier);
  const TranscriptionResult result = threeSegments();
  const auto json = larkspur::WriteJSON(folder.path()).write(result, "talk");
  ASSERT_FALSE(json.error);
  EXPECT_EQ(*json.location, "file://" + target.string());
  const std::string written = contentsOf(target);
  EXPECT_NE(written.find("\n  \"text\""), std::string::npos) << written;
  const auto decoded = larkspur::decodeTranscriptionResult(written);
  EXPECT_EQ(decoded->text(), result.text());
  EXPECT_EQ(decoded->segments(), result.segments());
  EXPECT_EQ(contentsOf(earlier), "old");
}

TEST(ResultWriting, NamesOutsideTheFolderAndMissingFoldersAreRefused) {
  platform::testing::TemporaryFolder root;
  const fs::path folder = root / "out";
  fs::create_directory(folder);
  const TranscriptionResult result = threeSegments();
  const std::unique_ptr<ResultWriting> writers[] = {std::make_unique<larkspur::WriteJSON>(folder),
                                                    std::make_unique<larkspur::WriteSRT>(folder),
                                                    std::make_unique<larkspur::WriteVTT>(folder)};
  for (const auto& writer : writers) {
    for (const std::string name : {"../escaped", "sub/name", "..", ".", ""}) {
      const auto outcome = writer->write(result, name);
      EXPECT_TRUE(outcome.error) << name;
      EXPECT_FALSE(outcome.location) << name;
    }
    const auto missing = larkspur::WriteSRT(root / "missing").write(result, "talk");
    EXPECT_TRUE(missing.error);
  }
  EXPECT_FALSE(fs::exists(root / "missing"));
  std::vector<fs::path> left;
  for (const auto& entry : fs::recursive_directory_iterator(root.path())) left.push_back(entry);
  EXPECT_EQ(left, std::vector<fs::path>{folder});
}

TEST(ResultWriting, FileURLsEscapeWhatAPathMayNotHoldAsItIs) {
  platform::testing::TemporaryFolder root;
  const fs::path folder = root / "my talks";
  fs::create_directory(folder);
  const auto outcome =
      larkspur::WriteVTT(folder).write(TranscriptionResult("", {}, "en", {}), "take #1");
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(*outcome.location, "file://" + root.path().string() + "/my%20talks/take%20%231.vtt");
}

}  // namespace
}  // namespace result_writers_test
