#include "engine/diarization/diarization_der.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/diarization/testing/der_reference_cases.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace diarization_der_test {

using Segments = std::vector<DERSpeakerSegment>;
using Mapping = std::map<std::string, std::string>;

TEST(DiarizationDERTest, ScoresTheTableOfKnownCases) {
  struct Case {
    std::string name;
    Segments ref;
    Segments hyp;
    double frameStep;
    double collar;
    DERResult expected;
  };
  const std::vector<Case> cases{
      {"same turns, other labels",
       {{"A", 0, 2}, {"B", 2, 4}},
       {{"x", 0, 2}, {"y", 2, 4}},
       0.01,
       0,
       {0, 0, 0, 0, 4, {{"x", "A"}, {"y", "B"}}}},
      {"both empty", {}, {}, 0.01, 0, {}},
      {"no reference", {}, {{"x", 0, 2}}, 0.01, 0, {0, 0, 2, 0, 0, {}}},
      {"no hypothesis", {{"A", 0, 2}}, {}, 0.01, 0, {1, 0, 0, 2, 2, {}}},
      {"overlapped reference, one speaker heard",
       {{"A", 0, 1}, {"B", 0, 1}},
       {{"x", 0, 1}},
       0.25,
       0,
       {0.5, 0, 0, 1, 2, {{"x", "A"}}}},
      {"a turn from the infinite past counts from frame 0",
       {{"A", -std::numeric_limits<double>::infinity(), 1}},
       {{"x", -1e300, 0.5}},
       0.25,
       0.5,
       // Only the end at 1 s has a collar: frames 3 and 4 are not scored.
       {1.0 / 3.0, 0, 0, 0.25, 0.75, {{"x", "A"}}}},
      {"a speaker that overlaps nobody is unmapped",
       {{"A", 0, 1}},
       {{"x", 0, 1}, {"y", 2, 3}},
       0.25,
       0,
       {1, 0, 1, 0, 1, {{"x", "A"}}}},
      {"half-way boundaries go to the lower frame",
       {{"A", 0.375, 1}},
       {{"x", 0.4, 1}},
       0.25,
       0,
       {1.0 / 3.0, 0, 0, 0.25, 0.75, {{"x", "A"}}}},
      {"the collar leaves frames 22 to 25 unscored",
       {{"A", 0, 3}, {"B", 3, 5}},
       {{"x", 0, 5}},
       0.125,
       0.5,
       // A holds frames 0..23 and B 24..39; the collars take 0..1, 22..25 and 38..39, leaving
       // 20 of A's frames and 12 of B's, which are confused.
       {12.0 / 32.0, 12 * 0.125, 0, 0, 32 * 0.125, {{"x", "A"}}}},
  };
  for (const Case& c : cases) {
    const DERResult result = DiarizationDER::compute(c.ref, c.hyp, c.frameStep, c.collar);
    EXPECT_NEAR(result.der, c.expected.der, 1e-12) << c.name;
    EXPECT_NEAR(result.confusion, c.expected.confusion, 1e-9) << c.name;
    EXPECT_NEAR(result.falseAlarm, c.expected.falseAlarm, 1e-9) << c.name;
    EXPECT_NEAR(result.miss, c.expected.miss, 1e-9) << c.name;
    EXPECT_NEAR(result.totalRefSpeech, c.expected.totalRefSpeech, 1e-9) << c.name;
    EXPECT_EQ(result.mapping, c.expected.mapping) << c.name;
  }
}

TEST(DiarizationDERTest, RefusesGridsItCannotBuild) {
  const Segments ref{{"A", 0, 1}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  EXPECT_THROW(DiarizationDER::compute(ref, ref, 0.0, 0.0), std::invalid_argument);
  EXPECT_THROW(DiarizationDER::compute(ref, ref, -0.01, 0.0), std::invalid_argument);
  EXPECT_THROW(DiarizationDER::compute(ref, ref, nan, 0.0), std::invalid_argument);
  EXPECT_THROW(DiarizationDER::compute(ref, ref, 0.01, -1.0), std::invalid_argument);
  EXPECT_THROW(DiarizationDER::compute(ref, ref, 0.01, nan), std::invalid_argument);
  EXPECT_THROW(DiarizationDER::compute(Segments{{"A", 0, infinity}}, ref, 0.01, 0.0),
               std::invalid_argument);
  EXPECT_THROW(DiarizationDER::compute(Segments{{"A", 0, 1e12}}, ref, 1e-3, 0.0),
               std::invalid_argument);
}

TEST(DiarizationDERTest, EqualSegmentsHashEqually) {
  const std::hash<DERSpeakerSegment> hash;
  EXPECT_EQ(hash({"A", 0.0, 1.0}), hash({"A", -0.0, 1.0}));
  EXPECT_EQ((DERSpeakerSegment{"A", 0.0, 1.0}), (DERSpeakerSegment{"A", -0.0, 1.0}));
  const std::unordered_set<DERSpeakerSegment> set{{"A", 0, 1}, {"A", 0, 1}, {"B", 0, 1}};
  EXPECT_EQ(set.size(), 2u);
}

Segments readReferenceTurns(std::istringstream& cases, const std::string& name) {
  std::string word;
  std::size_t count = 0;
  cases >> word >> count;
  EXPECT_EQ(word, name);
  Segments turns(count);
  for (DERSpeakerSegment& turn : turns) {
    std::string start, end;
    cases >> turn.speaker >> start >> end;
    turn.start = testing::referenceNumber(start);
    turn.end = testing::referenceNumber(end);
  }
  return turns;
}

TEST(DiarizationDERTest, AgreesWithANumpyGridOnRandomTurnsAndCollars) {
  const platform::testing::TemporaryFolder folder;
  std::istringstream cases = testing::derReferenceCases(folder.path(), "der", 19108, 150);
  std::string word, step, collar;
  int checked = 0;
  while (cases >> word >> step >> collar) {
    ASSERT_EQ(word, "der");
    const Segments ref = readReferenceTurns(cases, "ref");
    const Segments hyp = readReferenceTurns(cases, "hyp");
    std::string values[5];
    cases >> word;
    ASSERT_EQ(word, "expect");
    for (std::string& value : values) cases >> value;
    std::size_t mapped = 0;
    cases >> word >> mapped;
    Mapping mapping;
    for (std::size_t m = 0; m < mapped; ++m) {
      std::string from, to;
      cases >> from >> to;
      mapping[from] = to;
    }
    const DERResult result = DiarizationDER::compute(ref, hyp, testing::referenceNumber(step),
                                                     testing::referenceNumber(collar));
    EXPECT_NEAR(result.der, testing::referenceNumber(values[0]), 1e-9) << "case " << checked;
    EXPECT_NEAR(result.confusion, testing::referenceNumber(values[1]), 1e-9) << checked;
    EXPECT_NEAR(result.falseAlarm, testing::referenceNumber(values[2]), 1e-9) << checked;
    EXPECT_NEAR(result.miss, testing::referenceNumber(values[3]), 1e-9) << checked;
    EXPECT_NEAR(result.totalRefSpeech, testing::referenceNumber(values[4]), 1e-9) << checked;
    EXPECT_EQ(result.mapping, mapping) << "case " << checked;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace diarization_der_test
}  // namespace corvane
