#include "app/text/segment_joiner.h"

#include <string>

#include <gtest/gtest.h>

namespace sayl {
namespace {

struct JoinCase {
  const char* previous;
  const char* next;
  bool provisional;
  const char* expected;
};

class SegmentJoinerTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(SegmentJoinerTest, JoinsAtTheSeam) {
  const JoinCase& c = GetParam();
  EXPECT_EQ(joinSegments(c.previous, c.next, c.provisional), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentJoinerTest,
    ::testing::Values(JoinCase{"Hello there", "the weather", false, "Hello there the weather"},
                      JoinCase{"Hello there", "The weather", false, "Hello there. The weather"},
                      JoinCase{"We stopped,", "The end", false, "We stopped, the end"},
                      JoinCase{"We stopped,", "NASA called", false, "We stopped, NASA called"},
                      JoinCase{"I think", "And then", false, "I think and then"},
                      JoinCase{"I think", "I'm sure", false, "I think. I'm sure"},
                      JoinCase{"I think,", "I'm sure", false, "I think, I'm sure"},
                      JoinCase{"I think,", "I\u2019m sure", false, "I think, I\u2019m sure"},
                      JoinCase{"Done.", "Next", false, "Done. Next"},
                      JoinCase{"Really?", "Yes", false, "Really? Yes"},
                      JoinCase{"Wait\u2026", "Yes", false, "Wait\u2026 Yes"},
                      JoinCase{"Wait", "Really", true, "Wait"},
                      JoinCase{"Wait", "Really", false, "Wait. Really"},
                      JoinCase{"Wait", "Really now", true, "Wait. Really now"},
                      JoinCase{"Ok;", "Because", false, "Ok; because"},
                      JoinCase{"\tHello ", " \u00C9cole", false, "Hello. \u00C9cole"},
                      // White space only on one side gives the other back untrimmed.
                      JoinCase{"abc  ", "   ", false, "abc  "},
                      JoinCase{"   ", "  next", false, "  next"},
                      JoinCase{"", "Next", true, "Next"}));

}  // namespace
}  // namespace sayl
