#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// The greedy RNN-T decoder of the end-of-utterance streaming model. It keeps the prediction
// network's LSTM state and the last emitted token from window to window, so all windows of a
// stream decode as one token sequence, and it stops at the end-of-utterance token. It drives
// either a prediction network plus a joint that returns the arg-max token, or one fused model.
//
// A window's decode either succeeds whole or leaves the state as it was: a failure part-way
// would otherwise leave the network conditioned on tokens that were never handed out, and a
// retry of the window would decode them twice.
class RnntDecoder {
 public:
  static constexpr int blankId = 1026;
  static constexpr int eouId = 1024;
  static constexpr int maxSymbolsPerStep = 2;
  static constexpr int hiddenSize = 640;
  static constexpr int layers = 1;

  struct DecodeResult {
    std::vector<int> tokenIds;
    // The encoder frame (index into the output passed in) each token was emitted at.
    std::vector<int> tokenFrames;
    bool eouDetected = false;

    bool operator==(const DecodeResult&) const = default;
  };

  struct Step {
    int token = blankId;
    std::shared_ptr<platform::ml::MLMultiArray> hState;
    std::shared_ptr<platform::ml::MLMultiArray> cState;
  };

  // A zero state and the blank as last token. Without a fused model each prediction runs the
  // prediction network and then the joint.
  RnntDecoder(std::shared_ptr<const platform::ml::MLModel> decoderModel,
              std::shared_ptr<const platform::ml::MLModel> jointModel,
              std::shared_ptr<const platform::ml::MLModel> fusedModel = nullptr);

  // float32 [layers, 1, hiddenSize] of zeros.
  static std::shared_ptr<platform::ml::MLMultiArray> makeZeroState(int layerCount, int size);

  void reset();

  // Decodes frames startFrame up to min(T, validFrames) of a [1, H, T] encoder output. Model
  // errors and RnntDecoderError pass through, another rank is ASRError(processingFailed); the
  // state is then unchanged.
  DecodeResult decode(const platform::ml::MLMultiArray& encoderOutput, int startFrame,
                      std::optional<int> validFrames = std::nullopt);

  // One prediction from the current state, which it does not change. fusedStep needs the fused
  // model (std::logic_error otherwise).
  Step fusedStep(const std::shared_ptr<platform::ml::MLMultiArray>& encoderStep) const;
  Step referenceStep(const std::shared_ptr<platform::ml::MLMultiArray>& encoderStep) const;

  std::shared_ptr<platform::ml::MLFeatureProvider> makeDecoderInput(
      int token, const std::shared_ptr<platform::ml::MLMultiArray>& hidden,
      const std::shared_ptr<platform::ml::MLMultiArray>& cell) const;
  // float32 [1, H, 1] holding the encoder output's column t, read through its strides.
  static std::shared_ptr<platform::ml::MLMultiArray> extractEncoderStep(
      const platform::ml::MLMultiArray& encoderOutput, int t, int h);
  // float32 [1, H′, 1] holding the last time step of a [1, H′, T′] decoder output.
  static std::shared_ptr<platform::ml::MLMultiArray> lastDecoderStep(
      const platform::ml::MLMultiArray& decoderOutput);

  int lastToken() const { return lastToken_; }
  const std::shared_ptr<platform::ml::MLMultiArray>& hState() const { return hState_; }
  const std::shared_ptr<platform::ml::MLMultiArray>& cState() const { return cState_; }
  bool usesFusedModel() const { return fusedModel_ != nullptr; }

 private:
  Step stepFrom(const std::shared_ptr<platform::ml::MLMultiArray>& encoderStep, int token,
                const std::shared_ptr<platform::ml::MLMultiArray>& hidden,
                const std::shared_ptr<platform::ml::MLMultiArray>& cell) const;
  Step fusedPrediction(const std::shared_ptr<platform::ml::MLMultiArray>& encoderStep, int token,
                       const std::shared_ptr<platform::ml::MLMultiArray>& hidden,
                       const std::shared_ptr<platform::ml::MLMultiArray>& cell) const;
  Step referencePrediction(const std::shared_ptr<platform::ml::MLMultiArray>& encoderStep,
                           int token, const std::shared_ptr<platform::ml::MLMultiArray>& hidden,
                           const std::shared_ptr<platform::ml::MLMultiArray>& cell) const;

  std::shared_ptr<const platform::ml::MLModel> decoderModel_;
  std::shared_ptr<const platform::ml::MLModel> jointModel_;
  std::shared_ptr<const platform::ml::MLModel> fusedModel_;
  std::shared_ptr<platform::ml::MLMultiArray> hState_;
  std::shared_ptr<platform::ml::MLMultiArray> cState_;
  int lastToken_ = blankId;
};

}  // namespace corvane
