#include "app/text/recording_decision_engine.h"

#include <ostream>

#include <gtest/gtest.h>

namespace sayl {
namespace {

using platform::clock::Instant;
using platform::clock::seconds;

struct KeepCase {
  const char* name;
  HotKey hotkey;
  double minimumKeyTime;
  std::optional<double> startedAt;  // seconds
  double now;
  bool keep;

  friend void PrintTo(const KeepCase& c, std::ostream* out) { *out << c.name; }
};

class RecordingDecisionEngineTest : public ::testing::TestWithParam<KeepCase> {};

TEST_P(RecordingDecisionEngineTest, KeepsLongEnoughRecordings) {
  const KeepCase& c = GetParam();
  const RecordingDecisionEngine::Context context{
      c.hotkey, c.minimumKeyTime,
      c.startedAt ? std::optional(Instant{seconds(*c.startedAt)}) : std::nullopt,
      Instant{seconds(c.now)}};
  EXPECT_EQ(RecordingDecisionEngine::shouldKeep(context), c.keep);
}

const HotKey commandA{KeyboardKey::a, {{Modifier::Kind::command, Modifier::Side::either}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingDecisionEngineTest,
    ::testing::Values(
        KeepCase{"JustUnderThreeTenths", HotKey::defaultHotKey(), 0.2, 10.0, 10.29, false},
        KeepCase{"ThreeTenthsIsEnough", HotKey::defaultHotKey(), 0.2, 0.0, 0.3, true},
        KeepCase{"LargerMinimumRules", HotKey::defaultHotKey(), 0.5, 0.0, 0.45, false},
        KeepCase{"LargerMinimumReached", HotKey::defaultHotKey(), 0.5, 0.0, 0.5, true},
        KeepCase{"NoStartTime", HotKey::defaultHotKey(), 0.2, std::nullopt, 5.0, false},
        KeepCase{"HotKeyWithAKeyAlwaysCounts", commandA, 0.5, 0.0, 0.0, true},
        KeepCase{"HotKeyWithAKeyWithoutStart", commandA, 0.2, std::nullopt, 0.0, true}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return info.param.name; });

}  // namespace
}  // namespace sayl
