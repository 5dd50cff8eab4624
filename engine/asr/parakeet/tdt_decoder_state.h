#pragma once

#include <memory>
#include <optional>

#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

// One audio stream's memory between TDT decodes: the prediction network's LSTM state and the
// decoder's bookkeeping. The arrays are shared objects: a copy of this value shares them and a
// decode writes into them in place, so a state belongs to one stream and one decode at a time.
// makeCopy is the only deep copy.
struct TdtDecoderState {
  // Width of the prediction network's LSTM and of its projection.
  static constexpr int kHiddenSize = 640;

  // float32 [layers, 1, 640]: fed as "h_in", written back as "h_out".
  std::shared_ptr<platform::ml::MLMultiArray> hiddenState;
  // float32 [layers, 1, 640]: fed as "c_in", written back as "c_out".
  std::shared_ptr<platform::ml::MLMultiArray> cellState;
  // The last token decoded for this stream; absent on a fresh state.
  std::optional<int> lastToken;
  // The prediction network's projection for lastToken; null when it must be recomputed.
  std::shared_ptr<platform::ml::MLMultiArray> predictorOutput;
  // Frames the previous decode overshot its window (negative when it stopped early); absent on
  // a fresh state and after a last chunk.
  std::optional<int> timeJump;

  // A fresh state of zeros. Throws the array layer's errors when allocation fails.
  static TdtDecoderState make(int decoderLayers);
  // The same for callers that cannot go on without a state: a failed allocation stops the
  // program with "Failed to allocate decoder state: " and the error.
  explicit TdtDecoderState(int decoderLayers);
  // A deep copy into new plain arrays. The projection is left out so the next decode recomputes
  // it from lastToken and the copied LSTM state. Throws when allocation fails.
  static TdtDecoderState makeCopy(const TdtDecoderState& source);

  // Takes "h_out" and "c_out" from the prediction network's result where present.
  void updateFromDecoderOutput(const platform::ml::MLFeatureProvider& result);

 private:
  TdtDecoderState() = default;
};

}  // namespace corvane
