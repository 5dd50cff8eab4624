#include "app/settings/modifiers.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings/hot_key.h"

namespace sayl {

void PrintTo(const Modifier& modifier, std::ostream* out) { *out << modifier.id(); }

void PrintTo(const Modifiers& modifiers, std::ostream* out) {
  *out << "{";
  for (const Modifier& member : modifiers.modifiers) *out << " " << member.id();
  *out << " }";
}

namespace {

using Kind = Modifier::Kind;
using Side = Modifier::Side;

constexpr Modifier commandEither{Kind::command, Side::either};
constexpr Modifier optionEither{Kind::option, Side::either};
constexpr Modifier optionLeft{Kind::option, Side::left};
constexpr Modifier optionRight{Kind::option, Side::right};
constexpr Modifier shiftEither{Kind::shift, Side::either};
constexpr Modifier shiftLeft{Kind::shift, Side::left};
constexpr Modifier shiftRight{Kind::shift, Side::right};
constexpr Modifier controlRight{Kind::control, Side::right};
constexpr Modifier fnEither{Kind::fn, Side::either};

TEST(ModifierTest, IdentityIsKindDashSide) {
  EXPECT_EQ(optionRight.id(), "option-right");
  EXPECT_EQ(fnEither.id(), "fn-either");
}

TEST(ModifierTest, SortsByKindThenLeftEitherRight) {
  std::vector<Modifier> members{shiftRight, commandEither, shiftLeft, shiftEither};
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<Modifier>{commandEither, shiftLeft, shiftEither, shiftRight}));
}

TEST(ModifierTest, KindsOrderAsDeclaredWhateverTheSide) {
  const std::vector<Modifier> sorted{{Kind::command, Side::right},
                                     {Kind::option, Side::left},
                                     {Kind::shift, Side::right},
                                     {Kind::control, Side::left},
                                     {Kind::fn, Side::either}};
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
}

TEST(ModifierTest, RawValuesReadBackAndUnknownNamesAreRejected) {
  for (Kind kind : Modifier::allKinds) {
    EXPECT_EQ(modifierKindFromRawValue(rawValue(kind)), kind);
  }
  for (Side side : Modifier::allSides) {
    EXPECT_EQ(modifierSideFromRawValue(rawValue(side)), side);
  }
  EXPECT_EQ(modifierKindFromRawValue("Option"), std::nullopt);
  EXPECT_EQ(modifierSideFromRawValue("middle"), std::nullopt);
}

TEST(ModifiersTest, OneKindOnTwoSidesIsTwoMembersAndEqualityIsBySet) {
  const Modifiers bothShifts{shiftLeft, shiftRight};
  EXPECT_EQ(bothShifts.modifiers.size(), 2u);
  EXPECT_EQ(bothShifts, (Modifiers{shiftRight, shiftLeft, shiftRight}));
  EXPECT_NE(Modifiers{optionRight}, Modifiers{optionEither});
}

TEST(ModifiersTest, SidedAndEitherSidedHotKeysDifferThoughTheyMatchTheSameEvent) {
  const HotKey rightOption{std::nullopt, {optionRight}};
  const HotKey eitherOption{std::nullopt, {optionEither}};
  EXPECT_NE(rightOption, eitherOption);
  EXPECT_TRUE(eitherOption.modifiers.matchesExactly({optionRight}));
  EXPECT_EQ(HotKey::defaultHotKey(), rightOption);
}

struct MatchCase {
  const char* name;
  Modifiers hotKey;
  Modifiers event;
  bool covers;
  bool matchesExactly;

  friend void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }
};

class ModifiersMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ModifiersMatchTest, MatchesBySideCompatibility) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(c.hotKey.covers(c.event), c.covers);
  EXPECT_EQ(c.hotKey.matchesExactly(c.event), c.matchesExactly);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModifiersMatchTest,
    ::testing::Values(
        MatchCase{"SameSide", {optionRight}, {optionRight}, true, true},
        MatchCase{"EventOnEitherSide", {optionRight}, {optionEither}, true, true},
        MatchCase{"OtherSide", {optionRight}, {optionLeft}, false, false},
        MatchCase{"ExtraEventModifier", {optionRight}, {optionRight, shiftLeft}, false, false},
        MatchCase{"MissingEventModifier", {optionRight, shiftLeft}, {optionRight}, true, false},
        MatchCase{"HotKeyEitherMatchesLeft", {optionEither}, {optionLeft}, true, true},
        MatchCase{"HotKeyEitherMatchesRight", {optionEither}, {optionRight}, true, true},
        MatchCase{"OtherKind", {optionEither}, {shiftEither}, false, false},
        MatchCase{"EmptyEventIsCovered", {optionRight}, {}, true, false},
        MatchCase{"BothEmpty", {}, {}, true, true}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

TEST(ModifiersTest, ContainsMatchNeedsKindAndACompatibleSide) {
  const Modifiers set{optionLeft, shiftEither};
  EXPECT_TRUE(set.containsMatch(optionEither));
  EXPECT_TRUE(set.containsMatch(optionLeft));
  EXPECT_FALSE(set.containsMatch(optionRight));
  EXPECT_TRUE(set.containsMatch(shiftRight));
  EXPECT_FALSE(set.containsMatch(commandEither));
}

TEST(ModifiersTest, WithSideReplacesEveryMemberOfThatKind) {
  const Modifiers set{optionLeft, optionRight, shiftLeft};
  EXPECT_EQ(set.withSide(Kind::option, Side::either), (Modifiers{optionEither, shiftLeft}));
  EXPECT_EQ(set.withSide(Kind::control, Side::right),
            (Modifiers{optionLeft, optionRight, shiftLeft, controlRight}));
}

TEST(ModifiersTest, RemovingAKindDropsItOnEverySide) {
  const Modifiers set{optionLeft, optionRight, fnEither};
  EXPECT_EQ(set.removingKind(Kind::option), (Modifiers{fnEither}));
  EXPECT_FALSE(set.removingKind(Kind::option).containsKind(Kind::option));
  EXPECT_TRUE(set.containsKind(Kind::fn));
  EXPECT_EQ(set.removingKind(Kind::command), set);
}

TEST(ModifiersTest, DisplayOrderAndNamesFollowThisDesktopsConvention) {
  EXPECT_EQ((Modifiers{fnEither, shiftRight, commandEither, shiftLeft}).displayOrder(),
            (std::vector<Modifier>{shiftLeft, shiftRight, commandEither, fnEither}));
  EXPECT_EQ((Modifiers{fnEither, shiftRight, commandEither, shiftLeft}).displayNames(),
            (std::vector<std::string>{"Left Shift", "Right Shift", "Super", "Fn"}));
  EXPECT_EQ(
      (Modifiers{commandEither, optionLeft, shiftEither, controlRight, fnEither}).displayNames(),
      (std::vector<std::string>{"Ctrl", "Alt", "Shift", "Super", "Fn"}));
  EXPECT_TRUE((Modifiers{}).displayOrder().empty());
}

}  // namespace
}  // namespace sayl
