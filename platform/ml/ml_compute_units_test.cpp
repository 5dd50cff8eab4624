#include "platform/ml/ml_compute_units.h"

#include <gtest/gtest.h>

#include "platform/ml/ml_multi_array_data_type.h"

namespace platform::ml {
namespace {

TEST(MLComputeUnitsTest, DescriptionsOfKnownAndUnknownRawValues) {
  struct Case {
    int raw;
    const char* text;
  };
  const Case cases[] = {{0, "cpuOnly"},    {1, "cpuAndGPU"},
                        {2, "all"},        {3, "cpuAndNeuralEngine"},
                        {7, "unknown(7)"}, {-1, "unknown(-1)"}};
  for (const Case& c : cases) {
    EXPECT_EQ(computeUnitsDescription(static_cast<MLComputeUnits>(c.raw)), c.text);
  }
}

TEST(MLMultiArrayDataTypeTest, RawCodesWidthsAndNames) {
  struct Case {
    MLMultiArrayDataType type;
    int raw;
    std::size_t size;
    const char* name;
  };
  const Case cases[] = {
      {MLMultiArrayDataType::float16, 65552, 2, "float16"},
      {MLMultiArrayDataType::float32, 65568, 4, "float32"},
      {MLMultiArrayDataType::float64, 65600, 8, "float64"},
      {MLMultiArrayDataType::int32, 131104, 4, "int32"},
      {MLMultiArrayDataType::int8, 131080, 1, "int8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<int>(c.type), c.raw);
    EXPECT_EQ(elementSize(c.type), c.size);
    EXPECT_EQ(dataTypeDescription(c.type), c.name);
    EXPECT_EQ(dataTypeFromRawValue(c.raw), c.type);
  }
  EXPECT_EQ(dataTypeFromRawValue(65536), std::nullopt);
  EXPECT_EQ(dataTypeDescription(static_cast<MLMultiArrayDataType>(3)), "unknown(3)");
}

}  // namespace
}  // namespace platform::ml
