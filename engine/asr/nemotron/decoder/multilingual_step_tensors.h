#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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
  std::shared_ptr<platform::ml::MLMultiArray> decoderColumnBuf;      // float32 [1, H, 1]
  // Two arrays each for "h_out" and "c_out", written in turn: a step never writes the state it
  // reads, and never the state its chunk started from, which the recognizer (and a rescue's
  // saved stream) still holds.
  std::array<std::shared_ptr<platform::ml::MLMultiArray>, 2> hBuffers;
  std::array<std::shared_ptr<platform::ml::MLMultiArray>, 2> cBuffers;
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
// (the encoder caches, and "h_out", "c_out" unless `tensors` has state buffers of their declared
// shape, which `aimStateOutputs` then points them at before each step).
std::optional<platform::ml::MLPredictionOptions> makePredictionOptions(
    const platform::ml::MLModel* model, const MultilingualStepTensors* tensors = nullptr);

// Float32 state buffers of `shape` ([layers, 1, hidden]).
void makeStateBuffers(MultilingualStepTensors& tensors, const std::vector<std::int64_t>& shape);
// Points the "h_out" and "c_out" backings of `options`, where it has them, at the buffers that
// hold neither `h` nor `c`.
void aimStateOutputs(const MultilingualStepTensors& tensors,
                     std::optional<platform::ml::MLPredictionOptions>& options,
                     const platform::ml::MLMultiArray* h, const platform::ml::MLMultiArray* c);
// The state a chunk commits: `state` itself, or a copy of it where it is a step buffer that the
// next step would overwrite.
std::shared_ptr<platform::ml::MLMultiArray> committedState(
    const MultilingualStepTensors& tensors, std::shared_ptr<platform::ml::MLMultiArray> state);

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
// The same in the reusable column buffer, made (or remade for another H) on first use.
std::shared_ptr<platform::ml::MLMultiArray> decoderOutputColumn(
    MultilingualStepTensors& tensors, const platform::ml::MLMultiArray& decoderOut);

// The step's "token" and "token_length" inputs: the reusable buffers when `reuse` and present,
// else new arrays.
std::shared_ptr<platform::ml::MLMultiArray> tokenInput(MultilingualStepTensors& tensors,
                                                       std::int32_t lastToken, bool reuse);
std::shared_ptr<platform::ml::MLMultiArray> tokenLengthInput(MultilingualStepTensors& tensors,
                                                             bool reuse);

}  // namespace corvane
