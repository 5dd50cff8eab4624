#include "app/ui/settings/text/pattern_preview.h"

#include <gtest/gtest.h>

#include "app/common/transcription_language_hint.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/settings/text/add_pattern_sheet_model.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace pattern_preview_test {

const std::string kSample(kPatternSheetSample);

struct SheetCase {
  const char* name;
  const char* pattern;
  bool valid;
  bool error;
  // The preview begins with this; with `unchanged`, it is the sample itself.
  const char* previewStart;
  bool unchanged;
};

class PatternSheet : public ::testing::TestWithParam<SheetCase> {};

TEST_P(PatternSheet, ChecksThePatternAndPreviewsItOnTheSample) {
  const SheetCase& c = GetParam();
  AddPatternSheetModel sheet;
  sheet.setPattern(QString::fromUtf8(c.pattern));
  EXPECT_EQ(sheet.isValidPattern(), c.valid);
  EXPECT_EQ(sheet.showsError(), c.error);
  const std::string preview = sheet.previewText().toStdString();
  if (c.unchanged) {
    EXPECT_EQ(preview, kSample);
  } else {
    EXPECT_NE(preview, kSample);
  }
  EXPECT_EQ(preview.rfind(c.previewStart, 0), 0u) << preview;
  EXPECT_EQ(preview.find("  "), std::string::npos) << preview;
  EXPECT_EQ(preview.find(" ,"), std::string::npos) << preview;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternSheet,
    ::testing::Values(SheetCase{"Empty", "", false, false, "So, um,", true},
                      SheetCase{"UnbalancedParenthesis", "(", false, true, "So, um,", true},
                      // Case-insensitive: "so" takes the capitalised first word, and its comma
                      // goes with the punctuation left at the start.
                      SheetCase{"FirstWordInAnyCase", "so", true, false, "um, I was like", false},
                      SheetCase{"FillersWithTheirCommas", R"(\b(um|uh),)", true, false,
                                "So, I was like, you know, thinking that, basically we should, er,",
                                false},
                      SheetCase{"MatchesNothing", "zzz", true, false, "So, um,", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PatternSheetTest, ChangingTheTestTextPreviewsItAtOnce) {
  AddPatternSheetModel sheet;
  sheet.setPattern(R"(\buh\b)");
  sheet.setTestText("well uh , fine");
  EXPECT_EQ(sheet.previewText(), "well, fine");
  sheet.setPattern("(");
  EXPECT_EQ(sheet.previewText(), "well uh , fine");
}

TEST(PatternSheetTest, AddStoresThePatternAsTypedOnlyWhileItIsValid) {
  platform::testing::TemporaryFolder folder;
  platform::store::UserDefaults defaults(folder / "defaults.json");
  TranscriptionLanguageHint hint([] { return std::string("en"); });
  TextCleanupManager manager(defaults, hint);
  const std::size_t before = manager.rules().size();
  AddPatternSheetModel sheet;
  sheet.setManager(&manager);

  sheet.setPattern("(");
  EXPECT_FALSE(sheet.add());
  EXPECT_EQ(manager.rules().size(), before);

  sheet.setPattern(" \\bbasically\\b ");
  EXPECT_TRUE(sheet.add());
  ASSERT_EQ(manager.rules().size(), before + 1);
  const TextCleanupRule& added = manager.rules().back();
  EXPECT_EQ(added.pattern, " \\bbasically\\b ");
  EXPECT_TRUE(added.isEnabled);
  EXPECT_FALSE(added.isDefault);
  EXPECT_EQ(added.label, std::nullopt);
  EXPECT_EQ(manager.cleanTranscript("it is basically done", "en").find("basically"),
            std::string::npos)
      << "the rule is in effect for the next transcript";

  sheet.reset();
  EXPECT_EQ(sheet.pattern(), "");
  EXPECT_EQ(sheet.testText().toStdString(), kSample);
}

}  // namespace pattern_preview_test
}  // namespace sayl
