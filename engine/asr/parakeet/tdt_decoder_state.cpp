#include "engine/asr/parakeet/tdt_decoder_state.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "engine/foundation/ane_memory_utils.h"
#include "engine/foundation/ml_multi_array_extensions.h"

namespace corvane {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<MLMultiArray> makeLayerArray(int decoderLayers) {
  const std::vector<std::int64_t> shape{decoderLayers, 1, TdtDecoderState::kHiddenSize};
  return ANEMemoryUtils::createAlignedArray(shape, MLMultiArrayDataType::float32, true);
}

std::shared_ptr<MLMultiArray> plainCopy(const MLMultiArray& source) {
  auto copy = MLMultiArray::create(source.shape(), source.dataType());
  copyContents(*copy, source);
  return copy;
}

}  // namespace

TdtDecoderState TdtDecoderState::make(int decoderLayers) {
  TdtDecoderState state;
  state.hiddenState = makeLayerArray(decoderLayers);
  state.cellState = makeLayerArray(decoderLayers);
  return state;
}

TdtDecoderState::TdtDecoderState(int decoderLayers) {
  try {
    *this = make(decoderLayers);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Failed to allocate decoder state: %s\n", error.what());
    std::abort();
  }
}

TdtDecoderState TdtDecoderState::makeCopy(const TdtDecoderState& source) {
  TdtDecoderState copy;
  copy.hiddenState = plainCopy(*source.hiddenState);
  copy.cellState = plainCopy(*source.cellState);
  copy.lastToken = source.lastToken;
  copy.timeJump = source.timeJump;
  return copy;
}

void TdtDecoderState::updateFromDecoderOutput(const platform::ml::MLFeatureProvider& result) {
  if (auto hidden = result.featureValue("h_out"); hidden && hidden->multiArrayValue()) {
    hiddenState = std::move(*hidden).multiArrayValue();
  }
  if (auto cell = result.featureValue("c_out"); cell && cell->multiArrayValue()) {
    cellState = std::move(*cell).multiArrayValue();
  }
}

}  // namespace corvane
