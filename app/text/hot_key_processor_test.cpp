#include "app/text/hot_key_processor.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock/virtual_clock.h"
#include "platform/log/capture_sink.h"

namespace sayl {
namespace {

using Kind = Modifier::Kind;
using Side = Modifier::Side;
using Case = HotKeyProcessor::State::Case;
using platform::clock::Instant;
using platform::clock::seconds;

constexpr Modifier optionLeft{Kind::option, Side::left};
constexpr Modifier optionRight{Kind::option, Side::right};
constexpr Modifier optionEither{Kind::option, Side::either};
constexpr Modifier shiftLeft{Kind::shift, Side::left};

// One input to the processor at a time (seconds after the start of the case).
struct Input {
  double at = 0;
  std::optional<KeyboardKey> key;
  Modifiers modifiers;
  std::optional<KeyboardKey> released;
  bool mouse = false;
};

Input press(double at, KeyboardKey key, Modifiers modifiers = {}) {
  return {at, key, std::move(modifiers), std::nullopt, false};
}
Input flags(double at, Modifiers modifiers) {
  return {at, std::nullopt, std::move(modifiers), std::nullopt, false};
}
Input keyUp(double at, KeyboardKey key, Modifiers modifiers = {}) {
  return {at, std::nullopt, std::move(modifiers), key, false};
}
Input click(double at) { return {at, std::nullopt, {}, std::nullopt, true}; }

struct Step {
  Input input;
  std::optional<DictationEvent> expected;
};

struct Settings {
  HotKey hotkey = HotKey::defaultHotKey();
  bool useDoubleTapOnly = false;
  bool doubleTapLockEnabled = true;
  double minimumKeyTime = 0.2;
};

struct SequenceCase {
  const char* name;
  Settings settings;
  std::vector<Step> steps;
  Case finalState;
  bool finalDirty;

  friend void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }
};

const HotKey optionF5{KeyboardKey::f5, {optionEither}};
const HotKey f5Alone{KeyboardKey::f5, {}};
constexpr auto none = std::nullopt;
constexpr auto start = DictationEvent::start;
constexpr auto restart = DictationEvent::restart;
constexpr auto locked = DictationEvent::locked;
constexpr auto stop = DictationEvent::stop;
constexpr auto cancel = DictationEvent::cancel;
constexpr auto discard = DictationEvent::discard;

Settings defaults() { return Settings{}; }
Settings doubleTapOnly(HotKey hotkey) { return {std::move(hotkey), true, true, 0.2}; }

class HotKeyProcessorSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

std::string caseName(const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; }

TEST_P(HotKeyProcessorSequenceTest, GivesTheExpectedEventForEveryInput) {
  const SequenceCase& c = GetParam();
  platform::log::ScopedCaptureSink logs;
  platform::clock::VirtualClock clock;
  HotKeyProcessor processor([&clock] { return clock.now(); }, c.settings.hotkey);
  processor.useDoubleTapOnly = c.settings.useDoubleTapOnly;
  processor.doubleTapLockEnabled = c.settings.doubleTapLockEnabled;
  processor.minimumKeyTime = c.settings.minimumKeyTime;

  for (std::size_t index = 0; index < c.steps.size(); ++index) {
    const Step& step = c.steps[index];
    clock.advanceTo(Instant{seconds(step.input.at)});
    const std::optional<DictationEvent> output =
        step.input.mouse
            ? processor.handleMouseClick()
            : processor.process(step.input.key, step.input.modifiers, step.input.released);
    EXPECT_EQ(output, step.expected) << "step " << index << " at " << step.input.at << " s";
  }
  EXPECT_EQ(processor.state().kind, c.finalState);
  EXPECT_EQ(processor.isDirty(), c.finalDirty);
}

std::vector<SequenceCase> modifierOnlyCases() {
  return {
      SequenceCase{"HoldAndRelease",
                   defaults(),
                   {{flags(0, {optionRight}), start}, {flags(2, {}), stop}},
                   Case::idle,
                   false},
      SequenceCase{"EventOnEitherSideStillMatches",
                   defaults(),
                   {{flags(0, {optionEither}), start}, {flags(1, {}), stop}},
                   Case::idle,
                   false},
      SequenceCase{"OtherSideIsForeign",
                   defaults(),
                   {{flags(0, {optionLeft}), none}, {flags(0.5, {}), none}},
                   Case::idle,
                   false},
      SequenceCase{"DoubleTapLocksAndTheNextPressStops",
                   defaults(),
                   {{flags(0, {optionRight}), start},
                    {flags(0.1, {}), stop},
                    {flags(0.2, {optionRight}), restart},
                    {flags(0.35, {}), locked},
                    {press(0.6, KeyboardKey::c), none},
                    {flags(0.7, {}), none},
                    {flags(1.0, {optionRight}), stop},
                    {flags(1.1, {}), none}},
                   Case::idle,
                   false},
      SequenceCase{"SecondPressHeldLongEndsWithAPlainStop",
                   defaults(),
                   {{flags(0, {optionRight}), start},
                    {flags(0.1, {}), stop},
                    {flags(0.2, {optionRight}), restart},
                    {flags(1.0, {}), stop}},
                   Case::idle,
                   false},
      SequenceCase{"SecondPressAfterTheWindowStartsAgain",
                   defaults(),
                   {{flags(0, {optionRight}), start},
                    {flags(0.1, {}), stop},
                    {flags(0.4, {optionRight}), start},
                    {flags(1.0, {}), stop}},
                   Case::idle,
                   false},
      SequenceCase{"NoDoubleTapWhenLockIsOff",
                   {HotKey::defaultHotKey(), false, false, 0.2},
                   {{flags(0, {optionRight}), start},
                    {flags(0.1, {}), stop},
                    {flags(0.2, {optionRight}), start},
                    {flags(0.25, {}), stop}},
                   Case::idle,
                   false},
      SequenceCase{"AnotherKeySoonAfterThePressDiscards",
                   defaults(),
                   {{flags(0, {optionRight}), start},
                    {press(0.1, KeyboardKey::c, {optionRight}), discard},
                    {flags(0.2, {optionRight}), none},
                    {flags(0.3, {}), none}},
                   Case::idle,
                   false},
      SequenceCase{
          "InterruptionBelowThreeTenthsDiscardsDespiteALowerMinimum",
          defaults(),
          {{flags(0, {optionRight}), start}, {press(0.25, KeyboardKey::c, {optionRight}), discard}},
          Case::idle,
          true},
      SequenceCase{
          "InterruptionBelowALargerMinimumDiscards",
          {HotKey::defaultHotKey(), false, true, 0.5},
          {{flags(0, {optionRight}), start}, {press(0.45, KeyboardKey::c, {optionRight}), discard}},
          Case::idle,
          true},
      SequenceCase{"LateInterruptionKeepsRecordingUntilRelease",
                   defaults(),
                   {{flags(0, {optionRight}), start},
                    {press(0.5, KeyboardKey::c, {optionRight}), none},
                    {flags(0.6, {optionRight}), none},
                    {flags(2.0, {}), stop}},
                   Case::idle,
                   false},
      SequenceCase{"ForeignModifierMarksUntilAllUp",
                   {HotKey{std::nullopt, {optionLeft}}, false, true, 0.2},
                   {{flags(0, {optionLeft, shiftLeft}), none},
                    {flags(0.1, {optionLeft}), none},
                    {flags(0.2, {}), none},
                    {flags(0.3, {optionLeft}), start}},
                   Case::pressAndHold,
                   false},
      SequenceCase{"EscapeWhileIdleIsAnOrdinaryKey",
                   defaults(),
                   {{press(0, KeyboardKey::escape), none}},
                   Case::idle,
                   true},
      SequenceCase{"EscapeDuringAHoldCancels",
                   defaults(),
                   {{flags(0, {optionRight}), start},
                    {press(0.5, KeyboardKey::escape, {optionRight}), cancel},
                    {flags(0.6, {optionRight}), none},
                    {flags(0.7, {}), none}},
                   Case::idle,
                   false},
      SequenceCase{"EscapeDuringALockCancelsAndItsKeyUpCleans",
                   defaults(),
                   {{flags(0, {optionRight}), start},
                    {flags(0.1, {}), stop},
                    {flags(0.2, {optionRight}), restart},
                    {flags(0.3, {}), locked},
                    {press(1.0, KeyboardKey::escape), cancel},
                    {keyUp(1.1, KeyboardKey::escape), none}},
                   Case::idle,
                   false},
      SequenceCase{"DoubleTapOnlyDoesNotApplyWithoutAKey",
                   doubleTapOnly(HotKey::defaultHotKey()),
                   {{flags(0, {optionRight}), start}, {flags(1, {}), stop}},
                   Case::idle,
                   false},
      SequenceCase{"EarlyClickIsAModifierClick",
                   defaults(),
                   {{flags(0, {optionRight}), start}, {click(0.1), discard}},
                   Case::idle,
                   true},
      SequenceCase{"LateClickIsIgnored",
                   defaults(),
                   {{flags(0, {optionRight}), start}, {click(0.5), none}, {flags(1, {}), stop}},
                   Case::idle,
                   false},
      SequenceCase{"ClickWhileIdleIsIgnored", defaults(), {{click(0), none}}, Case::idle, false}};
}

INSTANTIATE_TEST_SUITE_P(ModifierOnly, HotKeyProcessorSequenceTest,
                         ::testing::ValuesIn(modifierOnlyCases()), caseName);

std::vector<SequenceCase> withAKeyCases() {
  return {SequenceCase{"PressSwallowsRepeatsAndModifierReleaseStops",
                       {optionF5},
                       {{flags(0, {optionLeft}), none},
                        {press(0.1, KeyboardKey::f5, {optionLeft}), start},
                        {press(0.6, KeyboardKey::f5, {optionLeft}), none},
                        {press(1.6, KeyboardKey::f5, {optionLeft}), none},
                        {keyUp(2.0, KeyboardKey::f5, {optionLeft}), none},
                        {flags(2.1, {}), stop}},
                       Case::idle,
                       false},
          SequenceCase{"KeyUpWithinASecondStops",
                       {optionF5},
                       {{press(0, KeyboardKey::f5, {optionLeft}), start},
                        {keyUp(0.5, KeyboardKey::f5, {optionLeft}), stop},
                        {flags(0.6, {}), none}},
                       Case::idle,
                       false},
          SequenceCase{"KeyUpBelowTheMinimumDiscards",
                       {optionF5},
                       {{press(0, KeyboardKey::f5, {optionLeft}), start},
                        {keyUp(0.1, KeyboardKey::f5, {optionLeft}), discard}},
                       Case::idle,
                       true},
          SequenceCase{"ForeignModifierWithinASecondStops",
                       {optionF5},
                       {{press(0, KeyboardKey::f5, {optionLeft}), start},
                        {flags(0.5, {optionLeft, shiftLeft}), stop}},
                       Case::idle,
                       true},
          SequenceCase{"OtherModifiersAreNoMatch",
                       {optionF5},
                       {{press(0, KeyboardKey::f5, {optionLeft, shiftLeft}), none}},
                       Case::idle,
                       true},
          SequenceCase{"ClickDuringTheHoldIsIgnored",
                       {optionF5},
                       {{press(0, KeyboardKey::f5, {optionLeft}), start}, {click(0.1), none}},
                       Case::pressAndHold,
                       false},
          SequenceCase{"DoubleTapLocksAndTheKeyStops",
                       {optionF5},
                       {{press(0, KeyboardKey::f5, {optionLeft}), start},
                        {flags(0.1, {}), stop},
                        {press(0.2, KeyboardKey::f5, {optionLeft}), restart},
                        {flags(0.3, {}), locked},
                        {press(1.0, KeyboardKey::f5, {optionLeft}), stop},
                        {flags(1.1, {}), none}},
                       Case::idle,
                       false},
          // Key-up events carry no key, so a key alone needs its own key-up to see its release.
          SequenceCase{"KeyAloneReleasedAfterASecondStops",
                       {f5Alone},
                       {{press(0, KeyboardKey::f5), start},
                        {press(1.5, KeyboardKey::f5), none},
                        {keyUp(2.0, KeyboardKey::f5), stop},
                        {press(3.0, KeyboardKey::f5), start}},
                       Case::pressAndHold,
                       false},
          SequenceCase{"KeyAloneDoubleTapLocks",
                       {f5Alone},
                       {{press(0, KeyboardKey::f5), start},
                        {keyUp(0.1, KeyboardKey::f5), stop},
                        {press(0.2, KeyboardKey::f5), restart},
                        {keyUp(0.3, KeyboardKey::f5), locked},
                        {press(1.0, KeyboardKey::f5), stop},
                        {keyUp(1.1, KeyboardKey::f5), none}},
                       Case::idle,
                       false},
          SequenceCase{"KeyAloneIgnoresOtherKeyUps",
                       {f5Alone},
                       {{press(0, KeyboardKey::f5), start}, {keyUp(1.5, KeyboardKey::a), none}},
                       Case::pressAndHold,
                       false}};
}

INSTANTIATE_TEST_SUITE_P(WithAKey, HotKeyProcessorSequenceTest,
                         ::testing::ValuesIn(withAKeyCases()), caseName);

std::vector<SequenceCase> doubleTapOnlyCases() {
  return {SequenceCase{"TwoTapsLockAndTheNextPressStops",
                       doubleTapOnly(f5Alone),
                       {{press(0, KeyboardKey::f5), none},
                        {keyUp(0.1, KeyboardKey::f5), none},
                        {press(0.2, KeyboardKey::f5), none},
                        {keyUp(0.3, KeyboardKey::f5), start},
                        {press(1.0, KeyboardKey::f5), stop},
                        {keyUp(1.1, KeyboardKey::f5), none}},
                       Case::idle,
                       false},
          SequenceCase{"ReleaseOfAnyOtherKeyEndsTheLock",
                       doubleTapOnly(f5Alone),
                       {{press(0, KeyboardKey::f5), none},
                        {keyUp(0.1, KeyboardKey::f5), none},
                        {press(0.2, KeyboardKey::f5), none},
                        {keyUp(0.3, KeyboardKey::f5), start},
                        {press(1.0, KeyboardKey::a), none},
                        {keyUp(1.1, KeyboardKey::a), stop}},
                       Case::idle,
                       false},
          SequenceCase{"TapsTooFarApartKeepWaiting",
                       doubleTapOnly(f5Alone),
                       {{press(0, KeyboardKey::f5), none},
                        {keyUp(0.1, KeyboardKey::f5), none},
                        {press(0.5, KeyboardKey::f5), none},
                        {keyUp(0.6, KeyboardKey::f5), none},
                        {press(0.7, KeyboardKey::f5), none},
                        {keyUp(0.8, KeyboardKey::f5), start}},
                       Case::doubleTapLock,
                       false},
          SequenceCase{"ALongPressIsNoTap",
                       doubleTapOnly(f5Alone),
                       {{press(0, KeyboardKey::f5), none},
                        {keyUp(0.1, KeyboardKey::f5), none},
                        {press(0.2, KeyboardKey::f5), none},
                        {keyUp(0.55, KeyboardKey::f5), none}},
                       Case::idle,
                       false},
          // Key repeats of a held key must not count as fresh presses, or the hold would end as
          // a tap and one more tap would lock.
          SequenceCase{"KeyRepeatsDoNotMakeALongPressATap",
                       doubleTapOnly(f5Alone),
                       {{press(0, KeyboardKey::f5), none},
                        {press(0.25, KeyboardKey::f5), none},
                        {press(0.5, KeyboardKey::f5), none},
                        {press(0.55, KeyboardKey::f5), none},
                        {keyUp(0.6, KeyboardKey::f5), none},
                        {press(0.7, KeyboardKey::f5), none},
                        {keyUp(0.8, KeyboardKey::f5), none}},
                       Case::idle,
                       false},
          SequenceCase{"WithModifiersTheTapEndsWhenAllIsUp",
                       doubleTapOnly(optionF5),
                       {{press(0, KeyboardKey::f5, {optionLeft}), none},
                        {keyUp(0.05, KeyboardKey::f5, {optionLeft}), none},
                        {flags(0.1, {}), none},
                        {press(0.15, KeyboardKey::f5, {optionLeft}), none},
                        {flags(0.2, {}), start}},
                       Case::doubleTapLock,
                       false}};
}

INSTANTIATE_TEST_SUITE_P(DoubleTapOnly, HotKeyProcessorSequenceTest,
                         ::testing::ValuesIn(doubleTapOnlyCases()), caseName);

TEST(HotKeyProcessorTest, StartsIdleAndClean) {
  platform::clock::VirtualClock clock;
  const HotKeyProcessor processor([&clock] { return clock.now(); }, HotKey::defaultHotKey());
  EXPECT_EQ(processor.state(), HotKeyProcessor::State::idle());
  EXPECT_FALSE(processor.isDirty());
  EXPECT_EQ(processor.lastTapAt(), std::nullopt);
  EXPECT_EQ(processor.pendingDoubleTapPressAt(), std::nullopt);
}

TEST(HotKeyProcessorTest, StatesCompareStartTimesOfHoldsOnly) {
  using State = HotKeyProcessor::State;
  EXPECT_EQ(State::pressAndHold(Instant{seconds(1)}), State::pressAndHold(Instant{seconds(1)}));
  EXPECT_NE(State::pressAndHold(Instant{seconds(1)}), State::pressAndHold(Instant{seconds(2)}));
  EXPECT_NE(State::pressAndHold(Instant{}), State::idle());
  EXPECT_EQ(State::doubleTapLock(), State::doubleTapLock());
}

TEST(HotKeyProcessorTest, EscapeIsLoggedWithTheStateItEnded) {
  platform::log::ScopedCaptureSink logs;
  platform::clock::VirtualClock clock(Instant{seconds(12.5)});
  HotKeyProcessor processor([&clock] { return clock.now(); }, HotKey::defaultHotKey());
  processor.process(std::nullopt, {optionRight});
  processor.process(KeyboardKey::escape, {optionRight});

  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].category, "hotkey");
  EXPECT_EQ(records[0].message, "ESC pressed while state=pressAndHold(startTime: 12.500s)");
}

TEST(HotKeyProcessorTest, ClearingForgetsTapsAndSetsDirtyOnlyWhenAsked) {
  platform::clock::VirtualClock clock;
  HotKeyProcessor processor([&clock] { return clock.now(); }, HotKey::defaultHotKey());
  processor.process(std::nullopt, {optionRight});
  clock.advance(seconds(0.1));
  processor.process(std::nullopt, {});
  ASSERT_TRUE(processor.lastTapAt());

  processor.clear();
  EXPECT_EQ(processor.lastTapAt(), std::nullopt);
  EXPECT_FALSE(processor.isDirty());
  processor.clearDirty();
  EXPECT_TRUE(processor.isDirty());
  EXPECT_EQ(processor.state(), HotKeyProcessor::State::idle());
}

}  // namespace
}  // namespace sayl
