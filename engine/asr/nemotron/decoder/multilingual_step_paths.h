#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/asr/nemotron/decoder/multilingual_decode_context.h"

namespace platform::ml {
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

inline constexpr int nemotronMaxSymbolsPerFrame = 10;
inline constexpr double nemotronEncoderFrameSeconds = 0.08;

// The four step models, named as in their failure messages: "decoder_joint_noencproj" on
// "encoder_proj" (B3+B1), "decoder_joint_argmax" (B2, a token id, no logits), "decoder_joint"
// (B1), and "decoder" then "joint" (bare).
enum class MultilingualStepPath { noEncProj, argmax, decoderJoint, bare };

// A logits-producing step exists for a set bias: B1, or the bare pair.
bool canApplyVocabularyBias(const MultilingualDecodeContext& context);

// The per-frame loop's choice: B3+B1 when the frame has a projection, then B2 unless a bias can
// use a logits path, then B1, then bare; none when nothing fits.
std::optional<MultilingualStepPath> frameLoopStepPath(const MultilingualDecodeContext& context,
                                                      bool frameHasProjection);

struct MultilingualStepOutcome {
  std::int64_t token = 0;
  std::shared_ptr<platform::ml::MLMultiArray> h;
  std::shared_ptr<platform::ml::MLMultiArray> c;
};

// One greedy step on `path` from the progress's last token and state. The drain names its
// failures after itself and gives the bare pair fresh options.
enum class MultilingualStepCaller { frameLoop, drain };
MultilingualStepOutcome runStepPath(MultilingualDecodeContext& context, MultilingualStepPath path,
                                    const MultilingualChunkProgress& progress,
                                    const std::shared_ptr<platform::ml::MLMultiArray>& encoderSlice,
                                    const std::shared_ptr<platform::ml::MLMultiArray>& projSlice,
                                    bool reuseTokenBuffers, MultilingualStepCaller caller);

// The token a logits array chooses, read as float16 or float32 by its own strides, with the
// vocabulary bias's say.
std::int64_t chooseTokenFromLogits(MultilingualDecodeContext& context,
                                   const platform::ml::MLMultiArray& logits);

// Takes a non-blank token into the progress: token lists, bias tail, timing (none for language
// tags), last token and state, and the stream's language from its first tag.
void commitEmittedToken(MultilingualDecodeContext& context, MultilingualChunkProgress& progress,
                        std::int64_t token, std::int64_t frame,
                        std::shared_ptr<platform::ml::MLMultiArray> h,
                        std::shared_ptr<platform::ml::MLMultiArray> c);

// Greedy decoding of frames 0 ..< frameCount, at most ten symbols a frame. `encoderProj` may be
// null.
void decodeFramesOneByOne(MultilingualDecodeContext& context,
                          const platform::ml::MLMultiArray& encoded,
                          const std::shared_ptr<platform::ml::MLMultiArray>& encoderProj,
                          std::int64_t frameCount, MultilingualChunkProgress& progress);

}  // namespace corvane
