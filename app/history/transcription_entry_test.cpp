#include "app/history/transcription_entry.h"

#include <QSignalSpy>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/text/text_cleanup_manager.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/bytes.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

using Bytes = std::vector<std::uint8_t>;

using platform::testing::bytesOf;

const platform::Uuid kFirstId = *platform::Uuid::fromString("6F1D3A3C-2B7E-4C1A-9D5E-0A1B2C3D4E5F");
const platform::Uuid kSecondId =
    *platform::Uuid::fromString("11111111-2222-4333-8444-555555555555");

TranscriptionEntry entryWith(std::optional<Bytes> partsData, std::string text = "the entry") {
  TranscriptionEntryValues values;
  values.id = platform::Uuid::random();
  values.text = std::move(text);
  values.createdAt = dateFromSecondsSince1970(1'700'000'000.5);
  values.duration = 4.25;
  values.partsData = std::move(partsData);
  return TranscriptionEntry(std::move(values));
}

TEST(TranscriptionClipTest, EncodesAndDecodesTheStoredForm) {
  const std::vector<TranscriptionClip> clips{
      {kFirstId, "first", std::nullopt, std::nullopt, dateFromSecondsSince1970(978'307'200 + 10.5),
       1.25},
      {kSecondId, "second", std::string("better"), std::string("polish"),
       dateFromSecondsSince1970(978'307'200 + 20), 2}};
  const std::string json = encodeTranscriptionClips(clips);
  EXPECT_EQ(json.find("enhancedText"), json.rfind("enhancedText")) << json;
  EXPECT_NE(json.find(R"("createdAt":10.5)"), std::string::npos) << json;
  EXPECT_EQ(decodeTranscriptionClips(bytesOf(json)), clips);
}

TEST(TranscriptionClipTest, ReadsLowerCaseIdentifiersAndNullOptionalTexts) {
  const auto clips = decodeTranscriptionClips(
      bytesOf(R"([{"id":"6f1d3a3c-2b7e-4c1a-9d5e-0a1b2c3d4e5f","text":"t","enhancedText":null,)"
              R"("createdAt":0,"duration":1,"extra":true}])"));
  ASSERT_TRUE(clips.has_value());
  ASSERT_EQ(clips->size(), 1u);
  EXPECT_EQ(clips->front().id, kFirstId);
  EXPECT_EQ(clips->front().enhancedText, std::nullopt);
  EXPECT_EQ(clips->front().createdAt, dateFromSecondsSince1970(978'307'200));
}

struct PartsCase {
  const char* name;
  std::optional<std::string> partsData;
  std::size_t parts;  // 1 with `fromEntry` means the part made of the entry itself
  bool fromEntry;
};

void PrintTo(const PartsCase& partsCase, std::ostream* out) { *out << partsCase.name; }

class PartsTest : public ::testing::TestWithParam<PartsCase> {};

TEST_P(PartsTest, StoredPartsOrOnePartMadeOfTheEntry) {
  const PartsCase& partsCase = GetParam();
  const TranscriptionEntry entry = entryWith(
      partsCase.partsData ? std::optional<Bytes>(bytesOf(*partsCase.partsData)) : std::nullopt);
  const std::vector<TranscriptionClip> parts = entry.parts();
  ASSERT_EQ(parts.size(), partsCase.parts);
  if (!partsCase.fromEntry) return;
  EXPECT_EQ(parts[0].text, "the entry");
  EXPECT_EQ(parts[0].createdAt, entry.createdAt());
  EXPECT_EQ(parts[0].duration, 4.25);
  EXPECT_EQ(parts[0].enhancedText, std::nullopt);
  EXPECT_NE(entry.parts()[0].id, parts[0].id);
}

const char* const kTwoClips =
    R"([{"id":"6F1D3A3C-2B7E-4C1A-9D5E-0A1B2C3D4E5F","text":"a","createdAt":1,"duration":1},)"
    R"({"id":"11111111-2222-4333-8444-555555555555","text":"b","createdAt":2,"duration":2}])";

INSTANTIATE_TEST_SUITE_P(
    PartsData, PartsTest,
    ::testing::Values(
        PartsCase{"Absent", std::nullopt, 1, true}, PartsCase{"EmptyArray", "[]", 0, false},
        PartsCase{"TwoClips", kTwoClips, 2, false}, PartsCase{"NotJson", "\x01garbage", 1, true},
        PartsCase{"AnObject", R"({"id":"x"})", 1, true},
        PartsCase{"ClipWithoutDuration",
                  R"([{"id":"6F1D3A3C-2B7E-4C1A-9D5E-0A1B2C3D4E5F","text":"a","createdAt":1}])", 1,
                  true},
        PartsCase{"IdThatIsNoUuid", R"([{"id":"x","text":"a","createdAt":1,"duration":1}])", 1,
                  true},
        PartsCase{"TextOfTheWrongType",
                  R"([{"id":"6F1D3A3C-2B7E-4C1A-9D5E-0A1B2C3D4E5F","text":5,"createdAt":1,)"
                  R"("duration":1}])",
                  1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranscriptionEntryTest, OnlyTheExactWordDictationMarksADictation) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"dictation", true}, {"note", false}, {"Dictation", false}, {"", false}};
  for (const auto& [sourceMode, isDictation] : cases) {
    TranscriptionEntry entry;
    entry.setSourceMode(sourceMode);
    EXPECT_EQ(entry.isDictation(), isDictation) << sourceMode;
  }
}

TEST(TranscriptionEntryTest, ANewRecordHoldsTheDeclaredDefaultsAndAnnouncesEveryWrite) {
  TranscriptionEntry entry;
  EXPECT_EQ(entry.sourceMode(), "note");
  EXPECT_FALSE(entry.isStarred());
  EXPECT_EQ(entry.language(), std::nullopt);
  QSignalSpy changes(&entry, &TranscriptionEntry::changed);
  entry.setIsStarred(true);
  entry.setIsStarred(true);
  entry.setCustomTitle(std::string("Title"));
  EXPECT_EQ(changes.count(), 3);
}

// Cleaning with a private settings file, so the user's own rules never leak into a test.
class CleanedTextTest : public ::testing::Test {
 protected:
  CleanedTextTest() : defaults_(folder_.path() / "defaults.json"), manager_(defaults_) {}

  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_;
  TextCleanupManager manager_;
};

TEST_F(CleanedTextTest, CleansEveryPartAndJoinsThemWithABlankLine) {
  const TranscriptionEntry entry = entryWith(
      bytesOf(R"([{"id":"6F1D3A3C-2B7E-4C1A-9D5E-0A1B2C3D4E5F","text":"First part.","createdAt":1,)"
              R"("duration":1,"enhancedText":"Ignored."},)"
              R"({"id":"11111111-2222-4333-8444-555555555555","text":"Second part.","createdAt":2,)"
              R"("duration":2}])"));
  EXPECT_EQ(entry.cleanedText(manager_), "First part.\n\nSecond part.");
}

TEST_F(CleanedTextTest, NoPartsGiveTheEmptyText) {
  EXPECT_EQ(entryWith(bytesOf("[]"), "Not empty.").cleanedText(manager_), "");
}

TEST_F(CleanedTextTest, FollowsTheCurrentSettingsOnEveryRead) {
  const TranscriptionEntry entry = entryWith(std::nullopt, "the color is gray. it rained.");
  manager_.setAutoCapitalize(false);
  manager_.setSpellingVariant(SpellingVariant::automatic);
  EXPECT_EQ(entry.cleanedText(manager_), "the color is gray. it rained.");
  manager_.setAutoCapitalize(true);
  manager_.setSpellingVariant(SpellingVariant::british);
  EXPECT_EQ(entry.cleanedText(manager_), "The colour is grey. It rained.");
  EXPECT_EQ(entry.text(), "the color is gray. it rained.");
}

}  // namespace
}  // namespace sayl
