#include "app/ui/history/history_sections.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/history/transcription_entry.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/history/history_fixture.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace history_sections_test {

using namespace history_fixture;

struct Listed {
  std::vector<std::string> starred;
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;

  friend bool operator==(const Listed&, const Listed&) = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& listed) {
  out << "starred:";
  for (const auto& text : listed.starred) out << " [" << text << "]";
  for (const auto& [title, texts] : listed.sections) {
    out << " | " << title << ":";
    for (const auto& text : texts) out << " [" << text << "]";
  }
  return out;
}

class HistorySectionsTest : public ::testing::Test {
 protected:
  HistorySectionsTest()
      : entries_({
            makeEntry("dictated today", 1 * kHour, "dictation"),
            makeEntry("a note from today", 2 * kHour, "note", true),
            makeEntry("Straße im Regen", 23 * kHour, "voice", false),
            makeEntry("old dictation", 30 * kDay, "dictation", true),
            makeEntry("titled body", 3 * kDay, "note", false, "Groceries"),
        }),
        rule_(dateFromSecondsSince1970(kNow), "UTC") {}

  Listed listed(const HistoryFilter& filter) const {
    const HistorySections sections = filteredSections(entries_, filter, rule_);
    Listed result;
    for (const auto& entry : sections.starred) result.starred.push_back(entry->text());
    for (const auto& group : sections.sections) {
      std::vector<std::string> texts;
      for (const auto& entry : group.items) texts.push_back(entry->text());
      result.sections.emplace_back(group.title, texts);
    }
    return result;
  }

  std::vector<EntryHandle> entries_;
  DateSectionRule rule_;
};

TEST_F(HistorySectionsTest, FiltersAndSearchDecideWhatIsListed) {
  struct Case {
    const char* name;
    HistoryFilter filter;
    Listed expected;
  };
  const Case cases[] = {
      {"everything",
       {HistoryModeFilter::all, false, ""},
       {{"a note from today", "old dictation"},
        {{"Today", {"dictated today"}},
         {"Yesterday", {"Straße im Regen"}},
         {"Previous 7 Days", {"titled body"}}}}},
      {"notes count every mode but dictation",
       {HistoryModeFilter::note, false, ""},
       {{"a note from today"},
        {{"Yesterday", {"Straße im Regen"}}, {"Previous 7 Days", {"titled body"}}}}},
      {"starred dictations only",
       {HistoryModeFilter::dictation, true, ""},
       {{"old dictation"}, {}}},
      {"white space is no search",
       {HistoryModeFilter::dictation, false, " \n\t "},
       {{"old dictation"}, {{"Today", {"dictated today"}}}}},
      {"search ignores case",
       {HistoryModeFilter::all, false, "  DICTAT "},
       {{"old dictation"}, {{"Today", {"dictated today"}}}}},
      {"search folds case beyond ASCII",
       {HistoryModeFilter::all, false, "STRASSE"},
       {{}, {{"Yesterday", {"Straße im Regen"}}}}},
      {"search reads the title",
       {HistoryModeFilter::all, false, "grocer"},
       {{}, {{"Previous 7 Days", {"titled body"}}}}},
      {"search reads the text beside a title",
       {HistoryModeFilter::all, false, "body"},
       {{}, {{"Previous 7 Days", {"titled body"}}}}},
      {"nothing found", {HistoryModeFilter::all, false, "zebra"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.filter), c.expected) << c.name;
}

TEST(HistoryModeFilters, RawValuesNameExactlyTheThreeModes) {
  EXPECT_EQ(historyModeFilterFromRawValue("dictation"), HistoryModeFilter::dictation);
  EXPECT_EQ(historyModeFilterFromRawValue("note"), HistoryModeFilter::note);
  EXPECT_EQ(historyModeFilterFromRawValue("all"), HistoryModeFilter::all);
  EXPECT_EQ(historyModeFilterFromRawValue("All"), std::nullopt);
  EXPECT_EQ(infoOf(HistoryModeFilter::dictation).glyph, "sayl.keyboard");
}

class HistoryRowTextTest : public ::testing::Test {
 protected:
  HistoryRowTextTest() : defaults_(folder_.path() / "defaults.json"), cleanup_(defaults_) {}

  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_;
  TextCleanupManager cleanup_;
};

TEST_F(HistoryRowTextTest, ATitleWinsUnlessItIsEmpty) {
  cleanup_.setAutoCapitalize(true);
  const auto titled = makeEntry("the text", 0, "note", false, "My title");
  EXPECT_EQ(historyRowText(*titled, cleanup_), "My title");
  const auto emptyTitle = makeEntry("the text", 0, "note", false, "");
  EXPECT_EQ(historyRowText(*emptyTitle, cleanup_), "The text");
}

TEST_F(HistoryRowTextTest, PartsAreCleanedAndJoinedByASpace) {
  cleanup_.setAutoCapitalize(true);
  const auto entry = makeEntry("ignored");
  const std::string parts =
      R"([{"id":"6F1D3A3C-2B7E-4C1A-9D5E-0A1B2C3D4E5F","text":"first part.","createdAt":1,)"
      R"("duration":1,"enhancedText":"Not this."},)"
      R"({"id":"11111111-2222-4333-8444-555555555555","text":"second part.","createdAt":2,)"
      R"("duration":2}])";
  entry->setPartsData(std::vector<std::uint8_t>(parts.begin(), parts.end()));
  EXPECT_EQ(historyRowText(*entry, cleanup_), "First part. Second part.");
}

}  // namespace history_sections_test
}  // namespace sayl
