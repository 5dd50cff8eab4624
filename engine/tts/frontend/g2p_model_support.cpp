#include "engine/tts/frontend/g2p_model_support.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane::G2PModelSupport {

std::filesystem::path kokoroModelsFolder(const BaseDirectory& baseDirectory) {
  return baseDirectory() / "Models" / "kokoro";
}

std::shared_ptr<platform::ml::MLModel> loadCpuModel(const std::filesystem::path& folder) {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
  return platform::ml::MLModel::load(folder, configuration);
}

std::shared_ptr<platform::ml::MLMultiArray> int32Row(std::span<const std::int32_t> values) {
  auto array = platform::ml::MLMultiArray::create({1, static_cast<std::int64_t>(values.size())},
                                                  platform::ml::MLMultiArrayDataType::int32);
  std::copy(values.begin(), values.end(), array->data<std::int32_t>());
  return array;
}

std::optional<std::int32_t> greedyToken(const platform::ml::MLMultiArray& logits,
                                        std::int64_t position) {
  const auto& shape = logits.shape();
  if (shape.size() != 3 || shape[0] < 1 || shape[1] <= position || position < 0) {
    return std::nullopt;
  }
  const std::int64_t vocabulary = shape[2];
  if (vocabulary > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  if (vocabulary == 0) return 0;
  const std::array<std::int64_t, 3> first{0, position, 0};
  const std::int64_t offset = logits.memoryOffset(first);
  const std::int64_t stride = logits.strides()[2];
  std::int32_t best = 0;
  double bestValue = -std::numeric_limits<double>::infinity();
  for (std::int64_t token = 0; token < vocabulary; ++token) {
    const double value = logits.valueAtOffset(offset + token * stride);
    // Strictly greater: the lowest index keeps a tie (and a NaN never wins).
    if (value > bestValue) {
      bestValue = value;
      best = static_cast<std::int32_t>(token);
    }
  }
  return best;
}

}  // namespace corvane::G2PModelSupport
