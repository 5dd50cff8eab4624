#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/asr/offline/forms/cua_s1_forms_error.h"
#include "engine/asr/offline/forms/cua_s1_forms_manager.h"

namespace corvane {
namespace cua_s1_forms_scores_test {

CuaS1FormsError formsErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const CuaS1FormsError& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return CuaS1FormsError::emptyContext();
}

TEST(CuaS1FormsInputsTest, RefusesBadQuestionsInOrder) {
  const std::vector<std::string> three{"a", "b", "c"};
  struct Case {
    std::string context;
    std::vector<std::string> options;
    std::string description;
  };
  const Case cases[] = {
      {"", {"a"}, "CUA-S1-FORMS requires a nonempty context."},
      {"c",
       {"a"},
       "CUA-S1-FORMS requires 2\xE2\x80\x93"
       "32 options; received 1."},
      {"c", std::vector<std::string>(33, "a"),
       "CUA-S1-FORMS requires 2\xE2\x80\x93"
       "32 options; received 33."},
      {"c", {"a", "b", "c", "", "e"}, "CUA-S1-FORMS option 3 is empty."},
  };
  for (const Case& c : cases) {
    const CuaS1FormsError error =
        formsErrorOf([&] { CuaS1FormsManager::encodeInputs(c.context, c.options); });
    EXPECT_EQ(std::string(error.what()), c.description);
  }
  EXPECT_EQ(formsErrorOf([&] {
              CuaS1FormsManager::encodeInputs("c", {"a", "b", ""});
            }),
            CuaS1FormsError::emptyOption(2));
}

TEST(CuaS1FormsInputsTest, BytesBecomeIdsAndTruncationIsByBytes) {
  const auto fitting =
      CuaS1FormsManager::encodeInputs(std::string(224, 'x'), {"A", std::string(96, 'o')});
  EXPECT_FALSE(fitting.contextWasTruncated);
  EXPECT_TRUE(fitting.truncatedOptionIndices.empty());
  EXPECT_EQ(fitting.contextIds.back(), 'x' + 1);
  EXPECT_EQ(fitting.optionIds[0], 66);
  EXPECT_EQ(fitting.optionIds[1], 0);
  EXPECT_EQ(fitting.optionIds[96 + 95], 'o' + 1);
  EXPECT_EQ(fitting.optionMask,
            (std::vector<std::int32_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // "é" is two bytes: the 97th byte of the option splits it.
  const auto longer = CuaS1FormsManager::encodeInputs(
      std::string(224, 'x') + "y", {"A", std::string(95, 'o') + "\xC3\xA9", "B"});
  EXPECT_TRUE(longer.contextWasTruncated);
  EXPECT_EQ(longer.contextIds.back(), 'x' + 1);
  EXPECT_EQ(longer.truncatedOptionIndices, std::vector<int>{1});
  EXPECT_EQ(longer.optionIds[96 + 95], 0xC3 + 1);
  EXPECT_EQ(longer.optionIds[2 * 96], 'B' + 1);
}

TEST(CuaS1FormsScoresTest, SoftmaxOverTheGivenOptionsChoosesTheFirstLargest) {
  std::vector<float> probabilities(32, 0.0f);
  probabilities[0] = probabilities[1] = probabilities[2] = 1.0f / 3;
  const auto even = CuaS1FormsManager::scoreOptions(std::vector<float>(32, 0.5f), probabilities, 3);
  EXPECT_EQ(even.selectedIndex, 0);
  for (const float p : even.probabilities) EXPECT_FLOAT_EQ(p, 1.0f / 3);
  EXPECT_EQ(even.rawProbabilities.size(), 3u);

  // Against scipy.special.softmax([1, 3, 2, 3]).
  std::vector<float> logits(32, 0.0f);
  logits[0] = 1;
  logits[1] = 3;
  logits[2] = 2;
  logits[3] = 3;
  std::vector<float> edges(32, 0.0f);
  edges[1] = 1.0f;  // both ends of [0, 1] pass
  const auto scored = CuaS1FormsManager::scoreOptions(logits, edges, 4);
  EXPECT_EQ(scored.selectedIndex, 1);
  const float expected[] = {0.05406459f, 0.3994863f, 0.1469628f, 0.3994863f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(scored.probabilities[i], expected[i], 1e-6);
  EXPECT_EQ(scored.logits, (std::vector<float>{1, 3, 2, 3}));
}

TEST(CuaS1FormsScoresTest, OutputsThatCannotBeTrustedAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto withValue = [](std::vector<float> values, int at, float value) {
    values[static_cast<std::size_t>(at)] = value;
    return values;
  };
  const std::vector<float> zeros(32, 0.0f);
  struct Case {
    std::vector<float> logits;
    std::vector<float> probabilities;
    int count;
    const char* message;
  };
  const Case cases[] = {
      {zeros, zeros, 1, "Unexpected output size"},
      {zeros, zeros, 33, "Unexpected output size"},
      {std::vector<float>(31, 0.0f), zeros, 2, "Unexpected output size"},
      {withValue(zeros, 0, nan), zeros, 2, "Model outputs contain a nonfinite value"},
      {zeros, withValue(zeros, 31, INFINITY), 2, "Model outputs contain a nonfinite value"},
      {zeros, withValue(zeros, 0, 1.5f), 2, "Probabilities must be between zero and one"},
      {zeros, withValue(zeros, 1, -0.1f), 2, "Probabilities must be between zero and one"},
      {zeros, withValue(zeros, 2, 0.000001f), 2, "Padded options received probability mass"},
  };
  for (const Case& c : cases) {
    const CuaS1FormsError error =
        formsErrorOf([&] { CuaS1FormsManager::scoreOptions(c.logits, c.probabilities, c.count); });
    EXPECT_EQ(error, CuaS1FormsError::invalidOutput(c.message)) << c.message;
    EXPECT_EQ(std::string(error.what()), std::string("Invalid CUA-S1-FORMS output: ") + c.message);
  }
}

}  // namespace cua_s1_forms_scores_test
}  // namespace corvane
