#include "engine/tts/luxtts/luxtts_solver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "engine/tts/luxtts/luxtts_error.h"

namespace corvane {
namespace luxtts_solver_test {

namespace S = LuxTtsSolver;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::Pointwise;

TEST(LuxTtsSolverTest, ScheduleAlignmentAndBudget) {
  EXPECT_THAT(S::timeSteps(4, 0.5),
              Pointwise(::testing::DoubleNear(1e-12), {0.0, 1.0 / 7, 1.0 / 3, 0.6, 1.0}));
  EXPECT_THAT(S::timeSteps(4, 1.0), Pointwise(::testing::DoubleEq(), {0.0, 0.25, 0.5, 0.75, 1.0}));
  EXPECT_THAT(S::tokensIndex(3, 7), ElementsAre(0, 0, 1, 1, 2, 2, 3));
  try {
    S::tokensIndex(3, 2);
    FAIL();
  } catch (const LuxTtsError& error) {
    EXPECT_EQ(error.kind(), LuxTtsErrorKind::degenerateDuration);
    EXPECT_THAT(error.what(), ::testing::HasSubstr("features length 2 < token count 3"));
  }
  EXPECT_EQ(S::featuresLength(100, 20, 10, 1.0), 150);
  EXPECT_EQ(S::featuresLength(100, 20, 10, 2.0), 125);
  EXPECT_EQ(S::generatedFrameEstimate(100, 20, 10, 1e-300), std::nullopt);
  EXPECT_EQ(S::generatedFrameEstimate(100, 20, 10, std::numeric_limits<double>::denorm_min()),
            std::nullopt);
}

// Values from a Python transliteration of the generator (tools/engine/luxtts).
TEST(LuxTtsSolverTest, NoiseMatchesTheReference) {
  EXPECT_THAT(S::noise(0, 6), Pointwise(FloatEq(), {-0.5383828282356262F, 0.8715724349021912F,
                                                    -0.17876049876213074F, -2.53005051612854F,
                                                    0.5202637314796448F, -0.8566957116127014F}));
  EXPECT_EQ(S::noise(0, 64), S::noise(0xdeadbeefcafebabeULL, 64));
  EXPECT_THAT(S::noise(42, 6), Pointwise(FloatEq(), {0.41471976041793823F, -0.8918862342834473F,
                                                     1.72959303855896F, 0.5456204414367676F,
                                                     -1.0804129838943481F, -1.7788480520248413F}));
  EXPECT_EQ(S::noise(42, 100), S::noise(42, 100));
}

TEST(LuxTtsSolverTest, AnchorEulerUpdate) {
  const std::vector<double> x{1.0, -2.0};
  const std::vector<double> v{0.5, 1.0};
  EXPECT_THAT(S::anchorEulerUpdate(x, v, 0.6, 1.0, true), ElementsAre(1.2, -1.6));
  // x1 = x + 0.8 v, x0 = x - 0.2 v, 0.5 x0 + 0.5 x1 = x + 0.3 v.
  EXPECT_THAT(S::anchorEulerUpdate(x, v, 0.2, 0.5, false),
              Pointwise(::testing::DoubleNear(1e-12), {1.15, -1.7}));
}

}  // namespace luxtts_solver_test
}  // namespace corvane
