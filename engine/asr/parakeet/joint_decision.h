#pragma once

#include <memory>
#include <vector>

#include "engine/asr/parakeet/reusable_joint_input_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_prediction_options.h"

namespace corvane {

class EncoderFrameView;

// What one joint-network step decided. The top-K lists are filled only when they were asked for
// and the model has them; their vectors keep their capacity from step to step.
struct JointDecision {
  int token = 0;
  // As the model returned it (not clamped).
  float probability = 0;
  int durationBin = 0;
  bool hasTopK = false;
  std::vector<int> topKIds;
  std::vector<float> topKLogits;
};

// The arrays of every joint step of one decode, made once: the two inputs behind one provider
// and the outputs the model writes in place.
struct JointStepArrays {
  // Encoder step float32 [1, H, 1] and decoder step float32 [1, 640, 1], aligned and zeroed;
  // output backings for "token_id", "token_prob" and "duration" of the element type and shape
  // the joint model declares ([1, 1, 1] int32, float32, int32 when it declares none).
  static JointStepArrays make(const platform::ml::MLModel& jointModel, int encoderHiddenSize,
                              const platform::ml::MLPredictionOptions& baseOptions);

  std::shared_ptr<platform::ml::MLMultiArray> encoderStep;
  std::shared_ptr<platform::ml::MLMultiArray> decoderStep;
  std::shared_ptr<ReusableJointInputProvider> input;
  std::shared_ptr<platform::ml::MLMultiArray> tokenOutput;
  std::shared_ptr<platform::ml::MLMultiArray> probabilityOutput;
  std::shared_ptr<platform::ml::MLMultiArray> durationOutput;
  // The base options with the three backings added.
  platform::ml::MLPredictionOptions options;
};

// One joint step at `frame`: copies the frame into the encoder step, predicts with the decoder
// step as it stands and reads the outputs by their element types into `decision`. Errors of the
// frame copy and the model are thrown unchanged; output checks throw ASRError::processingFailed.
void readJointDecision(const EncoderFrameView& frames, int frame,
                       const platform::ml::MLModel& jointModel, JointStepArrays& arrays,
                       bool wantsTopK, JointDecision& decision);

}  // namespace corvane
