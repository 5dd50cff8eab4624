#include "engine/asr/nemotron/decoder/multilingual_speculative_decode.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "engine/asr/nemotron/decoder/multilingual_step_paths.h"
#include "engine/asr/nemotron/nemotron_multilingual_streaming_config.h"
#include "engine/asr/nemotron/nemotron_step_features.h"
#include "engine/asr/nemotron/nemotron_vocabulary_bias.h"
#include "engine/foundation/asr_error.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

std::shared_ptr<MLMultiArray> speculativeOutput(const platform::ml::MLFeatureProvider& output,
                                                std::string_view name, const char* failure) {
  const auto value = output.featureValue(name);
  if (!value || !value->multiArrayValue()) throw ASRError::processingFailed(failure);
  return value->multiArrayValue();
}

float logitAt(const MLMultiArray& logits, std::int64_t offset) {
  switch (logits.dataType()) {
    case MLMultiArrayDataType::float32:
      return logits.data<float>()[offset];
    case MLMultiArrayDataType::float16:
      return platform::ml::float16BitsToFloat(logits.data<std::uint16_t>()[offset]);
    default:
      return static_cast<float>(logits.valueAtOffset(offset));
  }
}

// The drain's choice: B3+B1 with a projection slice, B2 unless a bias can use logits, B1, bare.
std::optional<MultilingualStepPath> drainStepPath(const MultilingualDecodeContext& context,
                                                  bool hasProjection) {
  const MultilingualStepModels& models = context.models;
  if (models.decoderJointNoEncProj && hasProjection) return MultilingualStepPath::noEncProj;
  if (models.decoderJointArgmax && !canApplyVocabularyBias(context)) {
    return MultilingualStepPath::argmax;
  }
  if (models.decoderJoint) return MultilingualStepPath::decoderJoint;
  if (models.joint) return MultilingualStepPath::bare;
  return std::nullopt;
}

// The rest of hit frame f, after the speculative token: at most nine more symbols.
void drainHitFrame(MultilingualDecodeContext& context, const MLMultiArray& encoded,
                   const MLMultiArray& encoderProj, std::int64_t f,
                   MultilingualChunkProgress& progress) {
  std::shared_ptr<MLMultiArray> encoderSlice;
  if (context.tensors.encoderStepBuf) {
    copyEncoderFrame(encoded, f, *context.tensors.encoderStepBuf);
    encoderSlice = context.tensors.encoderStepBuf;
  } else {
    encoderSlice = encoderFrame(encoded, f);
  }
  std::shared_ptr<MLMultiArray> projSlice;
  if (context.models.decoderJointNoEncProj) {
    if (context.tensors.encoderProjStepBuf) {
      copyProjectionFrame(encoderProj, f, *context.tensors.encoderProjStepBuf);
      projSlice = context.tensors.encoderProjStepBuf;
    } else {
      projSlice = projectionFrame(encoderProj, f);
    }
  }
  for (int drained = 0; drained < nemotronMaxSymbolsPerFrame - 1; ++drained) {
    const auto path = drainStepPath(context, projSlice != nullptr);
    if (!path) {
      throw ASRError::processingFailed(
          "No decode path: need a fused decoder_joint (B1/B3/B2) or bare decoder+joint");
    }
    MultilingualStepOutcome outcome = runStepPath(context, *path, progress, encoderSlice, projSlice,
                                                  true, MultilingualStepCaller::drain);
    if (outcome.token == context.config.blankIdx) return;
    commitEmittedToken(context, progress, outcome.token, f, std::move(outcome.h),
                       std::move(outcome.c));
  }
}

}  // namespace

std::int64_t chooseBatchedRowToken(MultilingualDecodeContext& context, const MLMultiArray& logits,
                                   std::int64_t row) {
  const auto& strides = logits.strides();
  const std::int64_t vocabulary = logits.shape()[3];
  const std::int64_t rowOffset = row * strides[1];
  const std::int64_t blank = context.config.blankIdx;
  std::int64_t best = blank;
  float bestValue = std::numeric_limits<float>::lowest();
  for (std::int64_t v = 0; v < vocabulary; ++v) {
    const float value = logitAt(logits, rowOffset + v * strides[3]);
    if (value > bestValue) {
      bestValue = value;
      best = v;
    }
  }
  if (context.bias == nullptr) return best;
  const auto& candidates = context.bias->currentCandidates();
  if (candidates.empty()) return best;
  const std::int64_t argmax = best;
  for (const auto& candidate : candidates) {
    if (candidate.tokenId < 0 || candidate.tokenId >= vocabulary) continue;
    const float value =
        logitAt(logits, rowOffset + candidate.tokenId * strides[3]) + candidate.boost;
    if (value > bestValue) {
      bestValue = value;
      best = candidate.tokenId;
    }
  }
  if (best != argmax && context.onBiasFlip && argmax >= 0 && argmax < vocabulary) {
    context.onBiasFlip(argmax, best, logitAt(logits, rowOffset + argmax * strides[3]),
                       logitAt(logits, rowOffset + best * strides[3]));
  }
  return best;
}

void speculativeDecode(MultilingualDecodeContext& context, const MLMultiArray& encoded,
                       const MLMultiArray& encoderProj, std::int64_t frameCount,
                       MultilingualChunkProgress& progress) {
  const std::int64_t k = context.models.batchedK;
  auto& batch = context.tensors.encProjBatchReusable;
  if (!batch || batch->shape()[1] != k) {
    batch = MLMultiArray::create({1, k, nemotronProjectionWidth}, MLMultiArrayDataType::float32);
  }
  if (encoderProj.shape().size() != 3 || encoderProj.shape()[2] != nemotronProjectionWidth ||
      encoderProj.shape()[1] < frameCount) {
    throw ASRError::processingFailed("The encoder projection is not [1, T, 640]");
  }
  if (frameCount <= 0) return;
  const auto& decoder = *context.models.decoder;
  const auto& batchedJoint = *context.models.jointNoEncProjBatched;
  static const platform::ml::MLPredictionOptions fresh;
  const auto& batchedOptions =
      context.options.jointNoEncProjBatched ? *context.options.jointNoEncProjBatched : fresh;
  float* rows = batch->data<float>();
  const auto& projStrides = encoderProj.strides();

  std::int64_t t = 0;
  while (t < frameCount) {
    const std::int64_t window = std::min(k, frameCount - t);
    aimStateOutputs(context.tensors, context.options.decoder, progress.h.get(), progress.c.get());
    const auto decoderOut = decoder.prediction(
        NemotronStepFeatures{{"token", tokenInput(context.tensors, progress.lastToken, true)},
                             {"token_length", tokenLengthInput(context.tensors, true)},
                             {"h_in", progress.h},
                             {"c_in", progress.c}},
        context.options.decoder ? *context.options.decoder : fresh);
    const auto decoderColumn = decoderOutputColumn(
        context.tensors,
        *speculativeOutput(*decoderOut, "decoder_out", "Speculative decoder failed"));
    auto hOut = speculativeOutput(*decoderOut, "h_out", "Speculative decoder failed");
    auto cOut = speculativeOutput(*decoderOut, "c_out", "Speculative decoder failed");

    for (std::int64_t i = 0; i < k; ++i) {
      float* row = rows + i * nemotronProjectionWidth;
      if (i >= window) {
        std::fill(row, row + nemotronProjectionWidth, 0.0f);
        continue;
      }
      const std::int64_t base = (t + i) * projStrides[1];
      for (std::int64_t j = 0; j < nemotronProjectionWidth; ++j) {
        row[j] = logitAt(encoderProj, base + j * projStrides[2]);
      }
    }
    const auto jointOut = batchedJoint.prediction(
        NemotronStepFeatures{{"encoder_proj", batch}, {"decoder", decoderColumn}}, batchedOptions);
    const auto logits =
        speculativeOutput(*jointOut, "logits", "Speculative joint_noencproj_batched failed");
    if (logits->shape().size() != 4 || logits->shape()[1] < window || logits->shape()[3] < 1) {
      throw ASRError::processingFailed(
          "Speculative joint_noencproj_batched gave logits that are not [1, K, 1, V]");
    }

    std::optional<std::int64_t> hitRow;
    std::int64_t hitToken = 0;
    for (std::int64_t i = 0; i < window; ++i) {
      const std::int64_t token = chooseBatchedRowToken(context, *logits, i);
      if (token != context.config.blankIdx) {
        hitRow = i;
        hitToken = token;
        break;
      }
    }
    ++progress.speculation.windowsTotal;
    if (!hitRow) {
      ++progress.speculation.windowsAllBlank;
      t += window;
      continue;
    }
    ++progress.speculation.windowsHitNonBlank;
    const std::int64_t f = t + *hitRow;
    commitEmittedToken(context, progress, hitToken, f, std::move(hOut), std::move(cOut));
    drainHitFrame(context, encoded, encoderProj, f, progress);
    t = f + 1;
  }
}

}  // namespace corvane
