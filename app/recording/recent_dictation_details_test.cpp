#include "app/recording/recent_dictation_details.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>

#include "platform/json/json.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> memberNames(const std::string& json) {
  const auto document = platform::json::JsonDocument::parse(json);
  std::vector<std::string> names;
  for (const auto& [name, value] : document.root().members()) names.push_back(name);
  return names;
}

TEST(RecentDictationDetails, EmptyRecordHasOnlyTheFiveRequiredMembersInOrder) {
  const auto json = encodeRecentDictationDetails({});

  ASSERT_TRUE(json);
  EXPECT_EQ(memberNames(*json), (std::vector<std::string>{"captureRestarts", "duration", "liveGaps",
                                                          "peakRMS", "voicedSeconds"}));
  EXPECT_NE(json->find('\n'), std::string::npos) << "pretty-printed";
}

TEST(RecentDictationDetails, FullRecordRoundTripsWithSortedKeys) {
  const RecentDictationDetails details{
      .duration = 3.25,
      .peakRMS = 0.1f,
      .voicedSeconds = 2.5,
      .inputDevice = "USB Mic",
      .targetApp = "pid 4242",
      .captureRestarts = {"route change"},
      .model = "parakeet-tdt",
      .engineText = "hello world",
      .sentText = "Hello world.",
      .outcome = "Typed live, rest pasted",
      .liveGaps = {"1.0–2.5 s (1.2 s of speech produced no text)"},
  };

  const auto json = encodeRecentDictationDetails(details);

  ASSERT_TRUE(json);
  EXPECT_EQ(memberNames(*json),
            (std::vector<std::string>{"captureRestarts", "duration", "engineText", "inputDevice",
                                      "liveGaps", "model", "outcome", "peakRMS", "sentText",
                                      "targetApp", "voicedSeconds"}));
  EXPECT_NE(json->find("0.1"), std::string::npos);
  EXPECT_EQ(json->find("0.100000001"), std::string::npos) << "single precision, shortest form";
  EXPECT_EQ(decodeRecentDictationDetails(*json), details);
}

TEST(RecentDictationDetails, NonFiniteNumbersWriteNoSidecar) {
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    RecentDictationDetails longRecording;
    longRecording.duration = bad;
    EXPECT_EQ(encodeRecentDictationDetails(longRecording), std::nullopt);
    RecentDictationDetails loudRecording;
    loudRecording.peakRMS = static_cast<float>(bad);
    EXPECT_EQ(encodeRecentDictationDetails(loudRecording), std::nullopt);
  }
}

struct DecodeCase {
  const char* name;
  const char* json;
  bool decodes;
};

// Names the case in test output.
void PrintTo(const DecodeCase& testCase, std::ostream* out) { *out << testCase.name; }

class DecodeRecentDictationDetails : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRecentDictationDetails, FollowsTheReadingRules) {
  EXPECT_EQ(decodeRecentDictationDetails(GetParam().json).has_value(), GetParam().decodes);
}

#define REQUIRED R"("duration": 1, "peakRMS": 0.5, "voicedSeconds": 0.5)"
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRecentDictationDetails,
    ::testing::Values(
        DecodeCase{"Minimal", "{" REQUIRED R"(, "captureRestarts": [], "liveGaps": []})", true},
        DecodeCase{"NullOutcome",
                   "{" REQUIRED R"(, "captureRestarts": [], "liveGaps": [], "outcome": null})",
                   true},
        DecodeCase{"UnknownMember",
                   "{" REQUIRED R"(, "captureRestarts": [], "liveGaps": [], "future": {"a": 1}})",
                   true},
        DecodeCase{"NoLiveGaps", "{" REQUIRED R"(, "captureRestarts": []})", false},
        DecodeCase{
            "NoDuration",
            R"({"peakRMS": 0.5, "voicedSeconds": 0.5, "captureRestarts": [], "liveGaps": []})",
            false},
        DecodeCase{
            "DurationAsText",
            R"({"duration": "1", "peakRMS": 0.5, "voicedSeconds": 0.5, "captureRestarts": [], "liveGaps": []})",
            false},
        DecodeCase{"OutcomeAsNumber",
                   "{" REQUIRED R"(, "captureRestarts": [], "liveGaps": [], "outcome": 3})", false},
        DecodeCase{"GapThatIsNotText", "{" REQUIRED R"(, "captureRestarts": [], "liveGaps": [1]})",
                   false},
        DecodeCase{"KeysAreCaseSensitive",
                   "{" REQUIRED R"(, "CaptureRestarts": [], "liveGaps": []})", false},
        DecodeCase{"NotJson", "{", false}, DecodeCase{"NotAnObject", "[]", false}),
    [](const auto& info) { return std::string(info.param.name); });
#undef REQUIRED

TEST(RecentDictationDetails, NullTextDecodesAsAbsent) {
  const auto details = decodeRecentDictationDetails(
      R"({"duration": 1, "peakRMS": 0, "voicedSeconds": 0, "captureRestarts": [], "liveGaps": [], "outcome": null})");
  ASSERT_TRUE(details);
  EXPECT_EQ(details->outcome, std::nullopt);
}

TEST(RecentDictations, KeepingIsOnOnlyForAStoredTrueOutsideTests) {
  platform::testing::TemporaryFolder folder;
  platform::store::UserDefaults defaults(folder.path() / "defaults.json");

  EXPECT_FALSE(recentDictationsEnabled(defaults, false)) << "fresh installation";
  defaults.set("keepRecentDictations", "true");
  EXPECT_FALSE(recentDictationsEnabled(defaults, false)) << "not a Boolean";
  defaults.set("keepRecentDictations", true);
  EXPECT_TRUE(recentDictationsEnabled(defaults, false));
  EXPECT_FALSE(recentDictationsEnabled(defaults, true)) << "under a test run";
}

TEST(RecentDictations, DeleteRemovesTheRecordingAndItsSidecar) {
  platform::testing::TemporaryFolder folder;
  const auto recording = folder.path() / "sayl-recording-1.wav";
  std::ofstream(recording) << "audio";
  std::ofstream(recentDictationSidecar(recording)) << "{}";
  const auto withoutSidecar = folder.path() / "sayl-recording-2.wav";
  std::ofstream(withoutSidecar) << "audio";

  deleteRecentDictation(recording);
  deleteRecentDictation(withoutSidecar);

  EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace sayl
