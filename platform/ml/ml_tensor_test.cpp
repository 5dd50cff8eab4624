#include "platform/ml/ml_tensor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ml/ml_model_error.h"
#include "platform/ml/ml_multi_array.h"

namespace platform::ml {
namespace {

using Shape = std::vector<std::int64_t>;

TEST(MLTensorTest, AnArrayIsCopiedInRowMajorOrderAndLaterChangesStayOut) {
  // Rows of 3 padded to 4: the padding is not part of the tensor.
  std::vector<float> storage{1, 2, 3, -1, 4, 5, 6, -1};
  const auto padded =
      MLMultiArray::create(storage.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1}, nullptr);
  const MLTensor tensor(*padded);
  storage[0] = 100;
  EXPECT_EQ(tensor.shape(), (Shape{2, 3}));
  EXPECT_EQ(tensor.scalarType(), MLMultiArrayDataType::float32);
  EXPECT_EQ(tensor.scalarCount(), 6);
  EXPECT_EQ(tensor.floatScalars(), (std::vector<float>{1, 2, 3, 4, 5, 6}));

  const auto halves = MLMultiArray::create({2}, MLMultiArrayDataType::float16, 1.5);
  const MLTensor half(*halves);
  EXPECT_EQ(half.scalarType(), MLMultiArrayDataType::float16);
  EXPECT_EQ(half.scalarCount(), 2);
}

TEST(MLTensorTest, ScalarsMustFillTheShape) {
  const std::vector<std::int32_t> ids{5, 7, 9};
  const MLTensor tokens(Shape{1, 3}, ids);
  EXPECT_EQ(tokens.int32Scalars(), ids);
  const std::vector<float> one{2.5f};
  const MLTensor scalar(Shape{}, one);
  EXPECT_TRUE(scalar.shape().empty());
  EXPECT_EQ(scalar.floatScalars(), one);
  EXPECT_EQ(MLTensor(Shape{0, 4}, std::vector<float>{}).scalarCount(), 0);

  const std::vector<float> two{1, 2};
  const Shape refused[] = {{3}, {}, {2, -1}};
  for (const Shape& shape : refused) {
    EXPECT_THROW(MLTensor(shape, two), MLModelError) << ::testing::PrintToString(shape);
  }
}

TEST(MLTensorTest, ScalarsAreReadOnlyAsTheTypeTheyHold) {
  const MLTensor ints(Shape{2}, std::vector<std::int32_t>{1, 2});
  try {
    ints.floatScalars();
    ADD_FAILURE() << "int32 scalars were read as float32";
  } catch (const MLModelError& error) {
    EXPECT_STREQ(error.what(), "The tensor holds int32 scalars, not float32");
  }
  const MLTensor floats(Shape{2}, std::vector<float>{1, 2});
  EXPECT_THROW(floats.int32Scalars(), MLModelError);
  const MLTensor halves(*MLMultiArray::create({1}, MLMultiArrayDataType::float16));
  EXPECT_THROW(halves.floatScalars(), MLModelError);
}

}  // namespace
}  // namespace platform::ml
