#pragma once

#include <memory>

#include "engine/asr/nemotron/nemotron_multilingual_streaming_config.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
}  // namespace platform::ml

namespace corvane {

class NemotronMultilingualTokenizer;

// One loaded multilingual variant that every live recognizer shares: the models and the tokenizer
// are immutable and shared, each recognizer keeps its own caches, state and buffers.
struct SharedNemotronMultilingualModels {
  std::shared_ptr<const platform::ml::MLModel> encoder;
  std::shared_ptr<const platform::ml::MLModel> decoder;
  std::shared_ptr<const platform::ml::MLModel> joint;
  std::shared_ptr<const platform::ml::MLModel> decoderJoint;
  std::shared_ptr<const platform::ml::MLModel> decoderJointArgmax;
  std::shared_ptr<const platform::ml::MLModel> decoderJointNoEncProj;
  std::shared_ptr<const platform::ml::MLModel> jointNoEncProjBatched;
  bool encoderIsStateful = false;
  NemotronMultilingualStreamingConfig config;
  std::shared_ptr<const NemotronMultilingualTokenizer> tokenizer;
  platform::ml::MLModelConfiguration mlConfiguration;
};

// Refuses, with ASRError(processingFailed) naming what is wrong, a set the decoder cannot run
// without reading or writing past an array: a geometry that cannot form a mel input or overflows
// the chunk's sample count, ids beyond 32 bits, an encoder whose declared output is wider than
// encoderDim or whose projection is not 640 wide, a batched joint whose declared logits are not
// rank 4 with at least K rows. Shapes a model leaves flexible are checked when the arrays arrive.
void validateMultilingualModelSet(const SharedNemotronMultilingualModels& models);

// The frames per batched joint call: the declared second dimension of its "encoder_proj" input,
// else `fallback`.
std::int64_t batchedJointFrames(const SharedNemotronMultilingualModels& models,
                                std::int64_t fallback);

}  // namespace corvane
