#include "engine/diarization/optimal_assignment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/diarization/testing/der_reference_cases.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace optimal_assignment_test {

using Scores = std::vector<std::vector<double>>;

TEST(OptimalAssignment, HungarianSolvesSmallSquaresWithTiesToTheLowerColumn) {
  struct Case {
    std::string name;
    std::vector<std::int64_t> cost;
    std::size_t n;
    std::vector<int> expected;
  };
  const std::vector<Case> cases{
      {"empty", {}, 0, {}},
      {"crossed", {4, 1, 2, 0}, 2, {1, 0}},
      {"all equal", {5, 5, 5, 5, 5, 5, 5, 5, 5}, 3, {0, 1, 2}},
      {"negative costs", {-1, -9, -8, -2}, 2, {1, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hungarianAssignment(c.cost, c.n), c.expected) << c.name;
  }
}

TEST(OptimalAssignment, RectangularScoresLeaveTheSurplusRowsOut) {
  const Scores wide{{1, 5, 2}, {4, 6, 0}};
  EXPECT_EQ(optimalAssignment(wide), (std::vector<int>{1, 0}));
  const Scores tall{{1, 5}, {4, 6}, {0, 7}};
  EXPECT_EQ(optimalAssignment(tall), (std::vector<int>{-1, 0, 1}));
  EXPECT_EQ(optimalAssignment(Scores{{}, {}}), (std::vector<int>{-1, -1}));
  EXPECT_TRUE(optimalAssignment(Scores{}).empty());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The NaN cell counts below every finite score, so row 0 gives up column 1.
  EXPECT_EQ(optimalAssignment(Scores{{-5, nan}, {-5, -6}}), (std::vector<int>{0, 1}));
}

TEST(OptimalAssignment, RefusesMatricesItCannotSolveExactly) {
  EXPECT_THROW(optimalAssignment(Scores{{1, 2}, {3}}), std::invalid_argument);
  EXPECT_THROW(optimalAssignment(Scores{{1e300, -1e300}}), std::invalid_argument);
  EXPECT_THROW(hungarianAssignment(std::vector<std::int64_t>{1, 2, 3}, 2), std::invalid_argument);
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  EXPECT_THROW(hungarianAssignment(std::vector<std::int64_t>{huge, 0, 0, huge}, 2),
               std::invalid_argument);
}

TEST(OptimalAssignment, AgreesWithScipyOnRandomMatrices) {
  const platform::testing::TemporaryFolder folder;
  std::istringstream cases = testing::derReferenceCases(folder.path(), "assignment", 19108, 200);
  std::string word;
  int checked = 0;
  while (cases >> word) {
    ASSERT_EQ(word, "assignment");
    std::size_t rows = 0, columns = 0;
    cases >> rows >> columns;
    Scores scores(rows, std::vector<double>(columns));
    for (auto& row : scores) {
      for (double& value : row) {
        cases >> word;
        value = testing::referenceNumber(word);
      }
    }
    std::vector<int> expected(rows);
    for (int& column : expected) cases >> column;
    EXPECT_EQ(optimalAssignment(scores), expected) << "case " << checked;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace optimal_assignment_test
}  // namespace corvane
