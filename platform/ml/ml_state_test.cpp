#include "platform/ml/ml_state.h"

#include <gtest/gtest.h>

#include "platform/ml/ml_model_error.h"

namespace platform::ml {
namespace {

MLFeatureDescription stateDescription(std::string name, std::vector<std::int64_t> shape,
                                      MLMultiArrayDataType type) {
  MLFeatureDescription description;
  description.name = std::move(name);
  description.type = MLFeatureType::state;
  description.stateConstraint = MLStateConstraint{std::move(shape), type};
  return description;
}

TEST(MLStateTest, MakesZeroTensorsOfTheDescribedShapes) {
  const auto state =
      MLState::create({stateDescription("k_cache0", {2, 4}, MLMultiArrayDataType::float16),
                       stateDescription("v_cache0", {2, 4}, MLMultiArrayDataType::float32)});
  EXPECT_EQ(state->names(), (std::vector<std::string>{"k_cache0", "v_cache0"}));
  state->withMultiArray("k_cache0", [](MLMultiArray& tensor) {
    EXPECT_EQ(tensor.shape(), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(tensor.dataType(), MLMultiArrayDataType::float16);
    for (std::int64_t i = 0; i < tensor.count(); ++i) EXPECT_EQ(tensor.value(i), 0.0);
    tensor.setValue(3, 2.5);
  });
  EXPECT_EQ(state->withMultiArray("k_cache0", [](MLMultiArray& tensor) { return tensor.value(3); }),
            2.5);
}

TEST(MLStateTest, CommitSwapsInTheNewTensorsOnlyWhenAsked) {
  const auto state = MLState::create({stateDescription("h", {3}, MLMultiArrayDataType::float32)});
  MLState::Buffer* buffer = state->find("h");
  ASSERT_NE(buffer, nullptr);
  state->spareOf(*buffer).setValue(0, 9.0);
  EXPECT_EQ(state->withMultiArray("h", [](MLMultiArray& h) { return h.value(0); }), 0.0);
  MLState::commit(*buffer);
  EXPECT_EQ(state->withMultiArray("h", [](MLMultiArray& h) { return h.value(0); }), 9.0);
  EXPECT_EQ(state->find("c"), nullptr);
}

TEST(MLStateTest, UnknownNamesAndMissingConstraintsAreErrors) {
  const auto state = MLState::create({stateDescription("h", {3}, MLMultiArrayDataType::float32)});
  try {
    state->withMultiArray("kv", [](MLMultiArray&) {});
    ADD_FAILURE() << "found kv";
  } catch (const MLModelError& error) {
    EXPECT_EQ(error.kind(), MLModelErrorKind::featureType);
    EXPECT_STREQ(error.what(), "The model state has no tensor named kv");
  }
  MLFeatureDescription bare;
  bare.name = "h";
  EXPECT_THROW(MLState::create({bare}), MLModelError);
}

}  // namespace
}  // namespace platform::ml
