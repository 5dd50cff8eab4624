#include "app/common/hardware_model.h"

#include <QTemporaryDir>

#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace sayl {
namespace {

struct ProductNameCase {
  const char* name;
  std::string contents;
  std::string expected;

  friend void PrintTo(const ProductNameCase& c, std::ostream* out) { *out << c.name; }
};

class HardwareModelTest : public ::testing::TestWithParam<ProductNameCase> {};

TEST_P(HardwareModelTest, ReadsTheTrimmedProductName) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.filePath("product_name").toStdString();
  std::ofstream(path, std::ios::binary) << GetParam().contents;

  EXPECT_EQ(hardwareModel(path), GetParam().expected);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, HardwareModelTest,
    ::testing::Values(ProductNameCase{"Plain", "MacBookPro18,3", "MacBookPro18,3"},
                      ProductNameCase{"TrailingNewline", "Mac13,1\n", "Mac13,1"},
                      ProductNameCase{"SurroundingBlanks", "  Desktop Board 2  \n",
                                      "Desktop Board 2"},
                      ProductNameCase{"NulPadded", "iMac21,1\0\0\0"s, "iMac21,1"},
                      ProductNameCase{"EndsAtFirstNul", "Mac13,2\0junk"s, "Mac13,2"},
                      ProductNameCase{"LeadingNul", "\0Mac13,2"s, ""},
                      ProductNameCase{"OnlyANewline", "\n", ""}, ProductNameCase{"Empty", "", ""},
                      ProductNameCase{"InvalidUtf8IsReplaced", "Board\xff", "Board\uFFFD"}),
    [](const ::testing::TestParamInfo<ProductNameCase>& info) { return info.param.name; });

TEST(HardwareModelReadTest, MissingFileGivesTheEmptyIdentifier) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  EXPECT_EQ(hardwareModel(folder.filePath("absent").toStdString()), "");
  EXPECT_EQ(hardwareModel(folder.path().toStdString()), "");
}

struct FamilyCase {
  const char* identifier;
  bool expected;

  friend void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.identifier; }
};

class M1FamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(M1FamilyTest, MatchesTheListedIdentifiersAndTheMac13Prefix) {
  EXPECT_EQ(isM1FamilyMac(GetParam().identifier), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, M1FamilyTest,
    ::testing::Values(FamilyCase{"MacBookPro17,1", true}, FamilyCase{"MacBookPro18,4", true},
                      FamilyCase{"MacBookAir10,1", true}, FamilyCase{"Macmini9,1", true},
                      FamilyCase{"iMac21,2", true}, FamilyCase{"Mac13,1", true},
                      FamilyCase{"Mac13,2", true}, FamilyCase{"Mac14,2", false},
                      FamilyCase{"MacBookPro17,2", false}, FamilyCase{"macbookpro17,1", false},
                      FamilyCase{"MacBookPro17,1 ", false}, FamilyCase{"Mac13", false},
                      FamilyCase{"", false}));

TEST(M1FamilyTest, EveryListedIdentifierCounts) {
  EXPECT_EQ(m1FamilyModelIdentifiers().size(), 9u);
  for (const std::string& identifier : m1FamilyModelIdentifiers()) {
    EXPECT_TRUE(isM1FamilyMac(identifier)) << identifier;
  }
}

}  // namespace
}  // namespace sayl
