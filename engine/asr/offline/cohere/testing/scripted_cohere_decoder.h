#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array_data_type.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::testing {

// What the decoder saw at one step.
struct CohereDecoderStep {
  int inputId = 0;
  int position = 0;
  // The step count that the caches carried in (each step adds one to every cache's first value).
  double carriedSteps = 0;
  std::vector<std::int64_t> attentionMaskShape;
  std::vector<double> attentionMask;
  std::vector<double> crossAttentionMask;
};

// A cache-external decoder computed in C++: `logits(step)` gives the step's logits (a vector of
// any length, written as `logitsType`). It records every step it was asked for.
class ScriptedCohereDecoder {
 public:
  using Logits = std::function<std::vector<float>(const CohereDecoderStep& step)>;

  ScriptedCohereDecoder(
      std::filesystem::path url, Logits logits,
      std::optional<platform::ml::MLMultiArrayDataType> cacheType =
          platform::ml::MLMultiArrayDataType::float16,
      platform::ml::MLMultiArrayDataType logitsType = platform::ml::MLMultiArrayDataType::float32,
      std::vector<std::string> withoutOutputs = {});

  std::shared_ptr<platform::ml::MLModel> load() const;
  const std::vector<CohereDecoderStep>& steps() const { return *steps_; }

 private:
  std::filesystem::path url_;
  std::shared_ptr<std::vector<CohereDecoderStep>> steps_;
  std::unique_ptr<platform::ml::testing::ScriptedModel> model_;
};

// Logits of `count` zeros with `value` at `id`.
std::vector<float> cohereOneHot(int id, int count = 64, float value = 10.0f);

}  // namespace corvane::testing
