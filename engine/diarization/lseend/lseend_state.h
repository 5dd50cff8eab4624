#pragma once

#include <memory>

#include "engine/diarization/lseend/lseend_metadata.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

// The six recurrent tensors an LS-EEND model reads and rewrites at every chunk. Copying the value
// shares the arrays; deepCopy makes new ones.
struct LSEENDState {
  using Array = std::shared_ptr<platform::ml::MLMultiArray>;

  Array encRetKv;      // [encNLayers, 1, nHeads, headDim, headDim]
  Array encRetScale;   // [encNLayers, 1]
  Array encConvCache;  // [encNLayers, 1, convKernelSize, nUnits]
  Array cnnWindow;     // [1, nUnits, 2 × convDelay]
  Array decRetKv;      // [decNLayers, maxNspks, nHeads, headDim, headDim]
  Array decRetScale;   // [decNLayers, 1]

  // Zeroed aligned arrays of the metadata's shapes; the aligned-array error is thrown.
  static LSEENDState zeroed(const LSEENDMetadata& metadata);

  void reset() const;
  LSEENDState deepCopy() const;
  // Array by array into `other`'s arrays, which keep their identity.
  void copyContentsInto(const LSEENDState& other) const;
};

}  // namespace corvane
