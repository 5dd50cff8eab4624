#include "engine/asr/vocabulary/context_biasing_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace corvane {
namespace context_biasing_constants_test {
namespace {

using namespace ContextBiasingConstants;

// Sets (or, with none, unsets) one variable for the test's lifetime.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(ContextBiasingConstantsTest, VocabSizeConfig) {
  const std::pair<int, float> cases[] = {{-5, 0.50f}, {0, 0.50f},   {10, 0.50f},
                                         {11, 0.55f}, {100, 0.55f}, {101, 0.60f}};
  for (const auto& [count, similarity] : cases) {
    EXPECT_EQ(vocabSizeConfig(count), (VocabSizeConfig{similarity, 4.5f})) << count;
  }
}

TEST(ContextBiasingConstantsTest, PivotReadsOnlyWholeIntegers) {
  const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
      {"+4", 4},         {"-2", -2}, {"+", 1},
      {" 4", 1},         {"4.0", 1}, {"", 1},
      {"+-2", 1},        {"4x", 1},  {"99999999999999999999", 1},
      {std::nullopt, 1},
  };
  for (const auto& [text, expected] : cases) {
    ScopedVariable variable("CORV_CBW_TAPER_PIVOT", text);
    EXPECT_EQ(cbwTaperPivot(), expected) << text.value_or("(unset)");
  }
}

TEST(ContextBiasingConstantsTest, ExponentReadsCFloats) {
  const std::pair<std::optional<std::string>, float> cases[] = {
      {"1.5", 1.5f}, {"1.5 ", 2.0f}, {"", 2.0f},           {" 1.5", 2.0f},
      {"2e1", 20.f}, {"0x1p1", 2.f}, {std::nullopt, 2.0f}, {"1,5", 2.0f},
  };
  for (const auto& [text, expected] : cases) {
    ScopedVariable variable("CORV_CBW_TAPER_EXP", text);
    EXPECT_EQ(cbwTaperExponent(), expected) << text.value_or("(unset)");
  }
  ScopedVariable nan("CORV_CBW_TAPER_EXP", "nan");
  EXPECT_TRUE(std::isnan(cbwTaperExponent()));
}

TEST(ContextBiasingConstantsTest, RescueIsOffOnlyForAFalseWord) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"OFF", false}, {"No", false},      {"0", false},         {"false", false},
      {"on", true},   {"disabled", true}, {std::nullopt, true}, {" off", true},
  };
  for (const auto& [text, expected] : cases) {
    ScopedVariable variable("CORV_SPOTTER_RESCUE", text);
    EXPECT_EQ(spotterRescueEnabled(), expected) << text.value_or("(unset)");
  }
}

TEST(ContextBiasingConstantsTest, SpotterSimilaritiesDefaultToZero) {
  ScopedVariable single("CORV_SPOTTER_MIN_SIM", std::nullopt);
  ScopedVariable multi("CORV_SPOTTER_MIN_SIM_MULTI", "0.4");
  EXPECT_EQ(spotterMinSimilarity(), 0.0f);
  EXPECT_EQ(spotterMinSimilarityMultiWord(), 0.4f);
}

}  // namespace
}  // namespace context_biasing_constants_test
}  // namespace corvane
