#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ml/ml_prediction_options.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// The width of the encoder projection and of the joint's hidden layer in every multilingual set.
inline constexpr std::int64_t nemotronProjectionWidth = 640;

// The arrays a decoder step reuses instead of allocating: every prediction rewrites them, so a
// value read from one is good only until the next step.
struct MultilingualStepTensors {
  std::shared_ptr<platform::ml::MLMultiArray> encoderStepBuf;        // float32 [1, D, 1]
  std::shared_ptr<platform::ml::MLMultiArray> encoderProjStepBuf;    // float32 [1, 1, 640]
  std::shared_ptr<platform::ml::MLMultiArray> tokenInputBuf;         // int32 [1, 1]
  std::shared_ptr<platform::ml::MLMultiArray> tokenLenBuf;           // int32 [1], holds 1
  std::shared_ptr<platform::ml::MLMultiArray> encProjBatchReusable;  // float32 [1, K, 640]
};

// One set of options per model, each with output arrays allocated once; none for a model that is
// absent or whose outputs are all state or flexible.
struct MultilingualPredictionOptions {
  std::optional<platform::ml::MLPredictionOptions> encoder;
  std::optional<platform::ml::MLPredictionOptions> decoder;
  std::optional<platform::ml::MLPredictionOptions> joint;
  std::optional<platform::ml::MLPredictionOptions> decoderJoint;
  std::optional<platform::ml::MLPredictionOptions> decoderJointArgmax;
  std::optional<platform::ml::MLPredictionOptions> decoderJointNoEncProj;
  std::optional<platform::ml::MLPredictionOptions> jointNoEncProjBatched;
};

// Backings for every fixed-shape multi-array output except the states a step hands to the next
// ("h_out", "c_out", the encoder caches), which must stay new arrays.
std::optional<platform::ml::MLPredictionOptions> makePredictionOptions(
    const platform::ml::MLModel* model);

// The encoder's mel input [1, melFeatures, totalMelFrames]: the carried columns first, the chunk
// from column preEncodeCache on, zeros where neither reaches. Refuses totalMelFrames <
// preEncodeCache with ASRError(processingFailed).
std::shared_ptr<platform::ml::MLMultiArray> buildMelInput(
    const platform::ml::MLMultiArray* melCache, const platform::ml::MLMultiArray& chunkMel,
    std::int64_t totalMelFrames, std::int64_t melFeatures, std::int64_t preEncodeCache);
// The last min(C, preEncodeCache) columns of a chunk's mel, carried to the next chunk.
std::shared_ptr<platform::ml::MLMultiArray> nextMelCache(const platform::ml::MLMultiArray& chunkMel,
                                                         std::int64_t melFeatures,
                                                         std::int64_t preEncodeCache);

// Column t of "encoded" [1, D, T] as float32 [1, D, 1]. The copy forms write the first D
// elements of `target` and throw ASRError(processingFailed) where the target is too small, so a
// model wider than its buffers never writes past them. Sources are read by their own type
// (float16 or float32) and strides.
std::shared_ptr<platform::ml::MLMultiArray> encoderFrame(const platform::ml::MLMultiArray& encoded,
                                                         std::int64_t t);
void copyEncoderFrame(const platform::ml::MLMultiArray& encoded, std::int64_t t,
                      platform::ml::MLMultiArray& target);
// Row t of "encoder_proj" [1, T, P] as float32 [1, 1, P].
std::shared_ptr<platform::ml::MLMultiArray> projectionFrame(
    const platform::ml::MLMultiArray& encoderProj, std::int64_t t);
void copyProjectionFrame(const platform::ml::MLMultiArray& encoderProj, std::int64_t t,
                         platform::ml::MLMultiArray& target);
// Time step 0 of "decoder_out" [1, H, T] as a new float32 [1, H, 1].
std::shared_ptr<platform::ml::MLMultiArray> copyDecoderOutput(
    const platform::ml::MLMultiArray& decoderOut);

// The step's "token" and "token_length" inputs: the reusable buffers when `reuse` and present,
// else new arrays.
std::shared_ptr<platform::ml::MLMultiArray> tokenInput(MultilingualStepTensors& tensors,
                                                       std::int32_t lastToken, bool reuse);
std::shared_ptr<platform::ml::MLMultiArray> tokenLengthInput(MultilingualStepTensors& tensors,
                                                             bool reuse);

}  // namespace corvane
