#include "app/text/loanword_accents.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sayl {
namespace {

struct RestoreCase {
  const char* text;
  bool restorePlainSpellings;
  const char* expected;
};

class LoanwordAccentsTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(LoanwordAccentsTest, Restores) {
  const RestoreCase& c = GetParam();
  EXPECT_EQ(LoanwordAccents::restore(c.text, c.restorePlainSpellings), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoanwordAccentsTest,
    ::testing::Values(
        RestoreCase{"caf<unk> au lait", false, "café au lait"},
        RestoreCase{"CAF<UNK>", false, "CAFÉ"}, RestoreCase{"I had a cafe", false, "I had a cafe"},
        RestoreCase{"I had a cafe", true, "I had a café"}, RestoreCase{"Cafe", true, "Café"},
        RestoreCase{"CAFE", true, "CAFÉ"}, RestoreCase{"cafeteria", true, "cafeteria"},
        RestoreCase{"caf<unk><unk>", false, "caf<unk><unk>"},
        RestoreCase{"vis a vis", true, "vis à vis"},
        RestoreCase{"raison d\u2019etre", true, "raison d\u2019être"},
        RestoreCase{"el nino", true, "El Niño"}, RestoreCase{"EL NINO", true, "EL NIÑO"},
        RestoreCase{"caf<unk>s and na<unk>ve", false, "cafés and naïve"},
        // Already accented text and unknown tokens of plain letters stay.
        RestoreCase{"café", true, "café"}, RestoreCase{"<unk>afe", false, "<unk>afe"},
        RestoreCase{"x<unk>caf<unk>", false, "x<unk>caf<unk>"},
        RestoreCase{"the pinata, the jalape<unk>o", true, "the piñata, the jalapeño"},
        RestoreCase{"", true, ""}));

TEST(LoanwordAccentsTableTest, HoldsNinetyEightWordsWithFoldedPlainForms) {
  const std::vector<LoanwordAccents::Entry>& entries = LoanwordAccents::entries();
  ASSERT_EQ(entries.size(), 98u);
  EXPECT_EQ(entries.front().accented, (std::vector<std::string>{"c", "l", "i", "c", "h", "é"}));
  const auto elNino = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
    return entry.accented.front() == "E" && entry.accented.size() == 7;
  });
  ASSERT_NE(elNino, entries.end());
  EXPECT_EQ(elNino->plain, (std::vector<std::string>{"e", "l", " ", "n", "i", "n", "o"}));
  for (const LoanwordAccents::Entry& entry : entries) {
    EXPECT_EQ(entry.accented.size(), entry.plain.size());
  }
}

}  // namespace
}  // namespace sayl
