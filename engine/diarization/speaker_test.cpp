#include "engine/diarization/speaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/diarization/speaker_json.h"
#include "platform/json/json.h"

namespace corvane {
namespace speaker_test {

using namespace std::chrono_literals;

std::vector<float> axis(std::size_t width, std::size_t at, float value = 1.0f) {
  std::vector<float> v(width, 0.0f);
  v[at] = value;
  return v;
}

RawEmbedding entryAt(std::size_t at, SpeakerDate when, std::size_t width = 4) {
  return RawEmbedding(platform::Uuid::random(), axis(width, at), when);
}

TEST(SpeakerTest, ANewSpeakerTakesAUuidForIdAndNameAndStartsWithOneUpdate) {
  const Speaker speaker(std::nullopt, std::nullopt, std::vector<float>{3, 4}, 1.5f);
  EXPECT_TRUE(platform::Uuid::fromString(speaker.id));
  EXPECT_EQ(speaker.id.size(), 36u);
  EXPECT_EQ(speaker.name, speaker.id);
  EXPECT_EQ(speaker.updateCount, 1);
  EXPECT_TRUE(speaker.rawEmbeddings.empty());
  EXPECT_EQ(speaker.createdAt, speaker.updatedAt);
  EXPECT_FLOAT_EQ(speaker.currentEmbedding[0], 0.6f);
  EXPECT_EQ((Speaker("7", "Ann", {}, 0)), (Speaker("7", "Bob", {}, 3)));
}

TEST(SpeakerTest, UpdatesWithoutAVoiceOrWithValuesThatAreNotFiniteChangeNothing) {
  const float infinity = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<float>> refused{{},
                                                {0, 0, 0, 0},
                                                {0.05f, 0.05f, 0, 0},
                                                {infinity, 0, 0, 0},
                                                {1, std::numeric_limits<float>::quiet_NaN(), 0, 0}};
  for (const auto& embedding : refused) {
    Speaker speaker("1", std::nullopt, axis(4, 0), 2.0f, SpeakerDate{}, SpeakerDate{});
    speaker.updateMainEmbedding(1.0f, embedding, platform::Uuid::random(), 0.9f);
    speaker.addRawEmbedding(RawEmbedding::stored(platform::Uuid::random(), embedding, {}));
    EXPECT_EQ(speaker.duration, 2.0f);
    EXPECT_EQ(speaker.updateCount, 1);
    EXPECT_EQ(speaker.updatedAt, SpeakerDate{});
    EXPECT_TRUE(speaker.rawEmbeddings.empty());
    for (const float value : speaker.currentEmbedding) EXPECT_TRUE(std::isfinite(value));
  }
}

TEST(SpeakerTest, AnUpdateBlendsTheNewEmbeddingIntoTheHistorysMean) {
  Speaker speaker("1", std::nullopt, axis(2, 0), 1.0f);
  speaker.updateMainEmbedding(2.0f, std::vector<float>{0, 5}, platform::Uuid::random(), 0.9f);
  // The history holds only the new entry, so the mean is (0, 1) and the blend keeps it.
  ASSERT_EQ(speaker.rawEmbeddings.size(), 1u);
  EXPECT_NEAR(speaker.currentEmbedding[0], 0.0f, 1e-6f);
  EXPECT_NEAR(speaker.currentEmbedding[1], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(speaker.duration, 3.0f);
  EXPECT_EQ(speaker.updateCount, 2);
}

TEST(SpeakerTest, TheHistoryKeepsFiftyAndTheMeanSkipsEntriesOfAnotherLength) {
  Speaker speaker("1", std::nullopt, axis(4, 0), 0.0f);
  const SpeakerDate start{};
  for (int k = 0; k < 51; ++k) speaker.addRawEmbedding(entryAt(k % 2, start + k * 1s));
  ASSERT_EQ(speaker.rawEmbeddings.size(), 50u);
  EXPECT_EQ(speaker.rawEmbeddings.front().timestamp, start + 1s);

  Speaker mixed("2", std::nullopt, axis(4, 0), 0.0f);
  mixed.addRawEmbedding(entryAt(2, start));
  mixed.addRawEmbedding(entryAt(1, start, 3));
  EXPECT_NEAR(mixed.currentEmbedding[2], 1.0f, 1e-6f);
  EXPECT_NEAR(mixed.currentEmbedding[1], 0.0f, 1e-6f);
}

TEST(SpeakerTest, RemovingAnEntryRecomputesAndAnUnknownSegmentChangesNothing) {
  Speaker speaker("1", std::nullopt, axis(4, 0), 0.0f);
  const RawEmbedding first = entryAt(1, {});
  speaker.addRawEmbedding(first);
  speaker.addRawEmbedding(entryAt(2, {}));
  const SpeakerDate before = speaker.updatedAt;
  EXPECT_FALSE(speaker.removeRawEmbedding(platform::Uuid::random()));
  EXPECT_EQ(speaker.updatedAt, before);
  const auto removed = speaker.removeRawEmbedding(first.segmentId);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->segmentId, first.segmentId);
  EXPECT_NEAR(speaker.currentEmbedding[2], 1.0f, 1e-6f);
}

TEST(SpeakerTest, MergingKeepsTheFiftyNewestNewestFirstAndAddsTheTotals) {
  const SpeakerDate start{};
  Speaker a("1", "A", axis(4, 0), 10.0f);
  Speaker b("2", "B", axis(4, 1), 5.0f);
  for (int k = 0; k < 30; ++k) a.rawEmbeddings.push_back(entryAt(0, start + (2 * k) * 1s));
  for (int k = 0; k < 40; ++k) b.rawEmbeddings.push_back(entryAt(1, start + (2 * k + 1) * 1s));
  b.updateCount = 4;
  a.mergeWith(b, "Merged");
  ASSERT_EQ(a.rawEmbeddings.size(), 50u);
  EXPECT_EQ(a.rawEmbeddings.front().timestamp, start + 79s);
  for (std::size_t k = 1; k < a.rawEmbeddings.size(); ++k) {
    EXPECT_GT(a.rawEmbeddings[k - 1].timestamp, a.rawEmbeddings[k].timestamp);
  }
  EXPECT_FLOAT_EQ(a.duration, 15.0f);
  EXPECT_EQ(a.updateCount, 5);
  EXPECT_EQ(a.name, "Merged");
  EXPECT_EQ(a.id, "1");
}

TEST(SpeakerTest, SendableIdsAreTheDecimalIdOrANonNegativeHash) {
  struct Case {
    std::string id;
    std::optional<std::int64_t> decimal;
  };
  const std::vector<Case> cases{
      {"42", 42},
      {"-7", -7},
      {"+5", 5},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"4 2", std::nullopt},
      {"4a", std::nullopt},
      {"", std::nullopt},
      {"+-3", std::nullopt},
      {"++3", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    const SendableSpeaker sendable = Speaker(c.id, "n", {}, 0).toSendable();
    if (c.decimal) {
      EXPECT_EQ(sendable.id, *c.decimal) << c.id;
    } else {
      EXPECT_GE(sendable.id, 0) << c.id;
    }
  }
  SendableSpeaker unnamed;
  unnamed.id = 3;
  EXPECT_EQ(unnamed.label(), "Speaker #3");
  SendableSpeaker named = unnamed;
  named.name = "Ann";
  EXPECT_EQ(named.label(), "Ann");
  EXPECT_NE(named, unnamed);
  EXPECT_EQ(std::hash<SendableSpeaker>{}(named), std::hash<SendableSpeaker>{}(unnamed));
}

TEST(SpeakerJsonTest, RoundTripsAsStoredAndRefusesMissingOrMistypedKeys) {
  Speaker speaker("12", "Ann", axis(3, 1), 4.5f, dateFromSecondsSince2001(1000.25),
                  dateFromSecondsSince2001(2000.5), true);
  speaker.rawEmbeddings.push_back(entryAt(0, dateFromSecondsSince2001(1500.0), 3));
  speaker.currentEmbedding = {2.0f, 0.0f, 0.0f};  // not unit length: kept as it is
  speaker.updateCount = 7;
  const std::string text = encodeSpeaker(speaker).serialize();
  const auto document = platform::json::JsonDocument::parse(text);
  const Speaker decoded = decodeSpeaker(document.root());
  EXPECT_EQ(decoded.id, "12");
  EXPECT_EQ(decoded.name, "Ann");
  EXPECT_EQ(decoded.currentEmbedding, speaker.currentEmbedding);
  EXPECT_FLOAT_EQ(decoded.duration, 4.5f);
  EXPECT_DOUBLE_EQ(secondsSince2001(decoded.createdAt), 1000.25);
  EXPECT_DOUBLE_EQ(secondsSince2001(decoded.updatedAt), 2000.5);
  EXPECT_EQ(decoded.updateCount, 7);
  EXPECT_TRUE(decoded.isPermanent);
  ASSERT_EQ(decoded.rawEmbeddings.size(), 1u);
  EXPECT_EQ(decoded.rawEmbeddings[0].segmentId, speaker.rawEmbeddings[0].segmentId);
  EXPECT_EQ(text.find("\"id\""), text.find('"'));  // keys in field order, "id" first

  const std::vector<std::string> broken{
      R"({"id":"1","name":"a","currentEmbedding":[],"duration":0,"createdAt":0,"updatedAt":0,"updateCount":1,"rawEmbeddings":[]})",
      R"({"id":1,"name":"a","currentEmbedding":[],"duration":0,"createdAt":0,"updatedAt":0,"updateCount":1,"rawEmbeddings":[],"isPermanent":false})",
      R"({"id":"1","name":"a","currentEmbedding":["x"],"duration":0,"createdAt":0,"updatedAt":0,"updateCount":1,"rawEmbeddings":[],"isPermanent":false})",
      R"({"id":"1","name":"a","currentEmbedding":[],"duration":0,"createdAt":1e300,"updatedAt":0,"updateCount":1,"rawEmbeddings":[],"isPermanent":false})",
      R"({"id":"1","name":"a","currentEmbedding":[],"duration":0,"createdAt":1e10,"updatedAt":0,"updateCount":1,"rawEmbeddings":[],"isPermanent":false})",
      R"({"id":"1","name":"a","currentEmbedding":[],"duration":0,"createdAt":0,"updatedAt":-1.1e10,"updateCount":1,"rawEmbeddings":[],"isPermanent":false})",
      R"({"id":"1","name":"a","currentEmbedding":[],"duration":0,"createdAt":0,"updatedAt":0,"updateCount":1,"rawEmbeddings":[{"segmentId":"00000000-0000-0000-0000-000000000001","embedding":[],"timestamp":1e10}],"isPermanent":false})",
      R"({"id":"1","name":"a","currentEmbedding":[],"duration":0,"createdAt":0,"updatedAt":0,"updateCount":1.5,"rawEmbeddings":[],"isPermanent":false})",
      R"({"id":"1","name":"a","currentEmbedding":[],"duration":0,"createdAt":0,"updatedAt":0,"updateCount":1,"rawEmbeddings":[{"segmentId":"nope","embedding":[],"timestamp":0}],"isPermanent":false})",
      R"([1,2])",
  };
  for (const std::string& json : broken) {
    const auto parsed = platform::json::JsonDocument::parse(json);
    EXPECT_THROW(decodeSpeaker(parsed.root()), platform::json::JsonError) << json;
  }
}

TEST(SpeakerJsonTest, ReadsDatesUpToTheEndsOfTheClock) {
  // 2254 and 1715: near the ends of the nanosecond clock, and still on it.
  const std::pair<const char*, double> cases[] = {{"8e9", 8e9}, {"-9e9", -9e9}};
  for (const auto& [text, seconds] : cases) {
    const std::string json =
        std::string(R"({"id":"1","name":"a","currentEmbedding":[],"duration":0,"createdAt":)") +
        text + R"(,"updatedAt":0,"updateCount":1,"rawEmbeddings":[],"isPermanent":false})";
    const auto parsed = platform::json::JsonDocument::parse(json);
    EXPECT_DOUBLE_EQ(secondsSince2001(decodeSpeaker(parsed.root()).createdAt), seconds) << json;
  }
}

}  // namespace speaker_test
}  // namespace corvane
