#include "engine/diarization/lseend/lseend_state.h"

#include <cstring>
#include <vector>

#include "engine/foundation/ane_memory_utils.h"

namespace corvane {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<MLMultiArray> zeroedLseendArray(std::vector<std::int64_t> shape) {
  auto array = ANEMemoryUtils::createAlignedArray(shape, MLMultiArrayDataType::float32, true);
  std::memset(array->dataPointer(), 0, array->storageByteCount());
  return array;
}

void zeroLseendArray(const MLMultiArray& array) {
  std::memset(array.dataPointer(), 0, array.storageByteCount());
}

}  // namespace

LSEENDState LSEENDState::zeroed(const LSEENDMetadata& m) {
  const std::int64_t head = m.headDim();
  return LSEENDState{
      zeroedLseendArray({m.encNLayers, 1, m.nHeads, head, head}),
      zeroedLseendArray({m.encNLayers, 1}),
      zeroedLseendArray({m.encNLayers, 1, m.convKernelSize, m.nUnits}),
      zeroedLseendArray({1, m.nUnits, 2 * m.convDelay}),
      zeroedLseendArray({m.decNLayers, m.maxNspks, m.nHeads, head, head}),
      zeroedLseendArray({m.decNLayers, 1}),
  };
}

void LSEENDState::reset() const {
  for (const Array* array :
       {&encRetKv, &encRetScale, &encConvCache, &cnnWindow, &decRetKv, &decRetScale}) {
    zeroLseendArray(**array);
  }
}

LSEENDState LSEENDState::deepCopy() const {
  const auto copyOf = [](const Array& array) {
    auto copy = zeroedLseendArray(array->shape());
    ANEMemoryUtils::copyArray(*array, *copy);
    return copy;
  };
  return LSEENDState{copyOf(encRetKv),  copyOf(encRetScale), copyOf(encConvCache),
                     copyOf(cnnWindow), copyOf(decRetKv),    copyOf(decRetScale)};
}

void LSEENDState::copyContentsInto(const LSEENDState& other) const {
  ANEMemoryUtils::copyArray(*encRetKv, *other.encRetKv);
  ANEMemoryUtils::copyArray(*encRetScale, *other.encRetScale);
  ANEMemoryUtils::copyArray(*encConvCache, *other.encConvCache);
  ANEMemoryUtils::copyArray(*cnnWindow, *other.cnnWindow);
  ANEMemoryUtils::copyArray(*decRetKv, *other.decRetKv);
  ANEMemoryUtils::copyArray(*decRetScale, *other.decRetScale);
}

}  // namespace corvane
