#include "engine/tts/neutts/neutts_model_arrays.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "engine/tts/neutts/neutts_constants.h"
#include "engine/tts/neutts/neutts_synthesis_error.h"
#include "platform/dsp/vector_ops.h"
#include "platform/ml/element_copy.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_state.h"

namespace corvane {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

bool isFloatType(MLMultiArrayDataType type) {
  return type == MLMultiArrayDataType::float16 || type == MLMultiArrayDataType::float32;
}

std::string unexpectedType(MLMultiArrayDataType type) {
  return "unexpected dataType " + std::to_string(static_cast<int>(type));
}

// The array's elements in row-major order of its own type: the array's memory when it is
// packed, else a packed copy kept in `copy`.
const void* packedElements(const MLMultiArray& array, std::shared_ptr<MLMultiArray>& copy) {
  if (array.isPacked()) return array.dataPointer();
  copy = MLMultiArray::create(array.shape(), array.dataType());
  const platform::ml::ElementKind kind = platform::ml::elementKindOf(array.dataType());
  platform::ml::copyElements(array.dataPointer(), kind, array.strides(), copy->dataPointer(), kind,
                             copy->strides(), array.shape());
  return copy->dataPointer();
}

void writeLayerBlock(platform::ml::MLState& state, const std::string& tensor,
                     MLMultiArrayDataType sourceType, const void* source, std::int64_t layer) {
  constexpr std::int64_t block = NeuTtsConstants::layerCacheValues;
  state.withMultiArray(tensor, [&](MLMultiArray& target) {
    if (target.dataType() != MLMultiArrayDataType::float16 || target.count() < block ||
        !target.isPacked()) {
      throw NeuTtsSynthesisError::missingOutput(tensor);
    }
    auto* destination = target.data<std::uint16_t>();
    if (sourceType == MLMultiArrayDataType::float16) {
      std::memcpy(destination, static_cast<const std::uint16_t*>(source) + layer * block,
                  static_cast<std::size_t>(block) * sizeof(std::uint16_t));
    } else {
      platform::dsp::floatToHalf(
          std::span<const float>(static_cast<const float*>(source) + layer * block,
                                 static_cast<std::size_t>(block)),
          std::span<std::uint16_t>(destination, static_cast<std::size_t>(block)));
    }
  });
}

}  // namespace

std::vector<float> floatArray(const MLMultiArray& array) {
  const MLMultiArrayDataType type = array.dataType();
  if (!isFloatType(type)) throw NeuTtsSynthesisError::missingOutput(unexpectedType(type));
  std::vector<float> result(static_cast<std::size_t>(array.count()));
  if (result.empty()) return result;
  if (!array.isPacked()) {
    const std::vector<std::int64_t> strides = platform::ml::packedStrides(array.shape());
    platform::ml::copyElements(array.dataPointer(), platform::ml::elementKindOf(type),
                               array.strides(), result.data(), platform::ml::ElementKind::float32,
                               strides, array.shape());
  } else if (type == MLMultiArrayDataType::float16) {
    platform::dsp::halfToFloat(
        std::span<const std::uint16_t>(array.data<const std::uint16_t>(), result.size()), result);
  } else {
    std::memcpy(result.data(), array.dataPointer(), result.size() * sizeof(float));
  }
  return result;
}

void loadKvCache(platform::ml::MLState& state, const MLMultiArray& keys,
                 const MLMultiArray& values) {
  constexpr std::int64_t needed =
      std::int64_t{NeuTtsConstants::layerCount} * NeuTtsConstants::layerCacheValues;
  for (const auto& [array, name] :
       {std::pair<const MLMultiArray*, const char*>{&keys, "kv_k"}, {&values, "kv_v"}}) {
    if (!isFloatType(array->dataType()) || array->count() < needed) {
      throw NeuTtsSynthesisError::missingOutput(name);
    }
  }
  std::shared_ptr<MLMultiArray> keysCopy;
  std::shared_ptr<MLMultiArray> valuesCopy;
  const void* keyElements = packedElements(keys, keysCopy);
  const void* valueElements = packedElements(values, valuesCopy);
  for (std::int64_t layer = 0; layer < NeuTtsConstants::layerCount; ++layer) {
    const std::string index = std::to_string(layer);
    writeLayerBlock(state, "kv_k_" + index, keys.dataType(), keyElements, layer);
    writeLayerBlock(state, "kv_v_" + index, values.dataType(), valueElements, layer);
  }
}

}  // namespace corvane
