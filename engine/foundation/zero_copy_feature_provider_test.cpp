#include "engine/foundation/zero_copy_feature_provider.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

TEST(ZeroCopyFeatureProviderTest, HandsOutTheGivenValues) {
  const auto array = MLMultiArray::create({1, 4}, MLMultiArrayDataType::float32);
  const ZeroCopyFeatureProvider provider({{"audio", MLFeatureValue(array)}});
  EXPECT_EQ(provider.featureNames(), std::set<std::string>{"audio"});
  EXPECT_EQ(provider.featureValue("audio")->multiArrayValue(), array);
  EXPECT_EQ(provider.featureValue("other"), std::nullopt);
}

TEST(ZeroCopyFeatureProviderTest, ChainRenamesOneOutput) {
  const auto encoded = MLMultiArray::create({1, 8}, MLMultiArrayDataType::float32);
  const ZeroCopyFeatureProvider source({{"encoder_output", MLFeatureValue(encoded)}});
  const auto chained = ZeroCopyFeatureProvider::chain(source, "encoder_output", "decoder_input");
  ASSERT_TRUE(chained);
  EXPECT_EQ(chained->featureNames(), std::set<std::string>{"decoder_input"});
  EXPECT_EQ(chained->featureValue("decoder_input")->multiArrayValue(), encoded);
  EXPECT_EQ(ZeroCopyFeatureProvider::chain(source, "missing", "decoder_input"), nullptr);
}

}  // namespace
}  // namespace corvane
