#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/asr/streaming/unified_config.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// Greedy RNN-T decoding over the Unified prediction network and joint decision model. The LSTM
// state and the last token carry from one call to the next, so consecutive windows continue one
// token sequence; a call that throws leaves the state as it was before it.
class UnifiedRnntDecoder {
 public:
  struct Emission {
    int token = 0;           // never the blank
    std::int64_t frame = 0;  // absolute encoder frame
    float prob = 0;

    bool operator==(const Emission&) const = default;
  };

  struct DecoderStep {
    std::shared_ptr<platform::ml::MLMultiArray> output;  // "decoder", fed on unchanged
    std::shared_ptr<platform::ml::MLMultiArray> h;
    std::shared_ptr<platform::ml::MLMultiArray> c;
  };

  UnifiedRnntDecoder(std::shared_ptr<const platform::ml::MLModel> decoderModel,
                     std::shared_ptr<const platform::ml::MLModel> jointDecisionModel,
                     UnifiedConfig config);

  // Zero LSTM state and the blank as the last token.
  void reset();

  // The tokens of window frames [from, to) of `encoderOutput` ([1, D, T], read by its declared
  // type and strides); each emission's frame is its window frame plus `frameOffset`. Throws
  // ASRError(processingFailed) for a range outside the output or a model result that lacks an
  // output, and the models' prediction errors unchanged.
  std::vector<Emission> decode(const platform::ml::MLMultiArray& encoderOutput, int from, int to,
                               std::int64_t frameOffset);

  DecoderStep runDecoder(int token, const std::shared_ptr<platform::ml::MLMultiArray>& h,
                         const std::shared_ptr<platform::ml::MLMultiArray>& c) const;
  std::shared_ptr<platform::ml::MLMultiArray> makeZeroState() const;
  // Column t as float32 [1, D, 1].
  static std::shared_ptr<platform::ml::MLMultiArray> extractEncoderStep(
      const platform::ml::MLMultiArray& encoderOutput, int t);

  int lastToken() const { return lastToken_; }

 private:
  std::shared_ptr<const platform::ml::MLModel> decoderModel_;
  std::shared_ptr<const platform::ml::MLModel> jointDecisionModel_;
  UnifiedConfig config_;
  std::shared_ptr<platform::ml::MLMultiArray> hState_;
  std::shared_ptr<platform::ml::MLMultiArray> cState_;
  int lastToken_;
};

}  // namespace corvane
