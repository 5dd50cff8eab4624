#include "platform/ml/ml_dictionary_feature_provider.h"

#include <gtest/gtest.h>

namespace platform::ml {
namespace {

TEST(MLDictionaryFeatureProviderTest, NamesAndValuesWrapTheGivenArrays) {
  const auto tokens = MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32);
  const auto state = MLMultiArray::create({2, 1, 640}, MLMultiArrayDataType::float32);
  const MLDictionaryFeatureProvider provider({{"targets", tokens}, {"h_in", state}});

  EXPECT_EQ(provider.featureNames(), (std::set<std::string>{"h_in", "targets"}));
  EXPECT_EQ(provider.featureValue("targets")->multiArrayValue(), tokens);
  EXPECT_EQ(provider.featureValue("targets")->type(), MLFeatureType::multiArray);
  EXPECT_FALSE(provider.featureValue("Targets").has_value());
  EXPECT_FALSE(provider.featureValue("").has_value());

  // No copy: what the caller writes later is what a reader sees.
  tokens->setValue(0, 42.0);
  EXPECT_EQ(provider.featureValue("targets")->multiArrayValue()->value(0), 42.0);
}

TEST(MLDictionaryFeatureProviderTest, EmptyProviderHasNothing) {
  const MLDictionaryFeatureProvider provider(MLDictionaryFeatureProvider::Dictionary{});
  EXPECT_TRUE(provider.featureNames().empty());
  EXPECT_FALSE(provider.featureValue("x").has_value());
  EXPECT_EQ(MLFeatureValue(nullptr).type(), MLFeatureType::invalid);
}

}  // namespace
}  // namespace platform::ml
