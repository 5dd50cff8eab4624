#include "engine/asr/nemotron/decoder/multilingual_step_paths.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/asr/nemotron/nemotron_multilingual_streaming_config.h"
#include "engine/asr/nemotron/nemotron_multilingual_tokenizer.h"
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

constexpr const char* noDecodePathMessage =
    "No decode path: need a fused decoder_joint (B1/B3/B2) or bare decoder+joint";

std::shared_ptr<MLMultiArray> stepOutput(const platform::ml::MLFeatureProvider& output,
                                         std::string_view name, const char* failure) {
  const auto value = output.featureValue(name);
  if (!value || !value->multiArrayValue()) throw ASRError::processingFailed(failure);
  return value->multiArrayValue();
}

const platform::ml::MLPredictionOptions& optionsOr(
    const std::optional<platform::ml::MLPredictionOptions>& stored) {
  static const platform::ml::MLPredictionOptions fresh;
  return stored ? *stored : fresh;
}

struct StepFailureMessages {
  const char* noEncProj;
  const char* argmax;
  const char* decoderJoint;
  const char* decoder;
  const char* joint;
};

constexpr StepFailureMessages frameLoopMessages{
    "B3+B1 fused decoder_joint_noencproj failed", "Triple-fused decoder_joint_argmax failed",
    "Fused decoder_joint failed", "Decoder failed", "Joint failed"};
constexpr StepFailureMessages drainMessages{"Drain B3+B1 failed", "Drain B2 failed",
                                            "Drain B1 failed", "Drain decoder failed",
                                            "Drain joint failed"};

// The language a tag names: the tokenizer's language for the single id, else its text with
// angle brackets taken off.
std::optional<std::string> tagLanguage(const NemotronMultilingualTokenizer& tokenizer,
                                       std::int64_t token) {
  const std::int64_t ids[] = {token};
  const NemotronMultilingualDecoded decoded = tokenizer.decode(ids);
  std::string label;
  if (decoded.detectedLanguage) {
    label = "<" + *decoded.detectedLanguage + ">";
  } else if (!decoded.text.empty()) {
    label = decoded.text;
  } else {
    return std::nullopt;
  }
  if (label.size() >= 2 && label.front() == '<' && label.back() == '>') {
    return label.substr(1, label.size() - 2);
  }
  return label;
}

}  // namespace

bool canApplyVocabularyBias(const MultilingualDecodeContext& context) {
  return context.bias != nullptr &&
         (context.models.decoderJoint || (context.models.decoder && context.models.joint));
}

std::optional<MultilingualStepPath> frameLoopStepPath(const MultilingualDecodeContext& context,
                                                      bool frameHasProjection) {
  const MultilingualStepModels& models = context.models;
  if (models.decoderJointNoEncProj && frameHasProjection) return MultilingualStepPath::noEncProj;
  if (models.decoderJointArgmax) {
    if (context.bias == nullptr) return MultilingualStepPath::argmax;
    if (models.decoderJoint) return MultilingualStepPath::decoderJoint;
    if (models.decoder && models.joint) return MultilingualStepPath::bare;
    return MultilingualStepPath::argmax;
  }
  if (models.decoderJoint) return MultilingualStepPath::decoderJoint;
  if (models.decoder && models.joint) return MultilingualStepPath::bare;
  return std::nullopt;
}

std::int64_t chooseTokenFromLogits(MultilingualDecodeContext& context, const MLMultiArray& logits) {
  if (logits.count() == 0) throw ASRError::processingFailed("The step gave no logits");
  thread_local std::vector<float> converted;
  std::span<const float> values;
  if (logits.dataType() == MLMultiArrayDataType::float32 && logits.isPacked()) {
    values = std::span<const float>(logits.data<float>(), static_cast<std::size_t>(logits.count()));
  } else {
    converted.resize(static_cast<std::size_t>(logits.count()));
    for (std::int64_t i = 0; i < logits.count(); ++i) {
      converted[static_cast<std::size_t>(i)] = static_cast<float>(logits.value(i));
    }
    values = converted;
  }
  return selectTokenWithVocabularyBias(
      values, context.bias, [&](std::int64_t from, std::int64_t to) {
        if (context.onBiasFlip) {
          context.onBiasFlip(from, to, values[static_cast<std::size_t>(from)],
                             values[static_cast<std::size_t>(to)]);
        }
      });
}

MultilingualStepOutcome runStepPath(MultilingualDecodeContext& context, MultilingualStepPath path,
                                    const MultilingualChunkProgress& progress,
                                    const std::shared_ptr<MLMultiArray>& encoderSlice,
                                    const std::shared_ptr<MLMultiArray>& projSlice,
                                    bool reuseTokenBuffers, MultilingualStepCaller caller) {
  const StepFailureMessages& messages =
      caller == MultilingualStepCaller::drain ? drainMessages : frameLoopMessages;
  const MultilingualStepModels& models = context.models;
  MultilingualPredictionOptions& options = context.options;
  NemotronStepFeatures inputs{
      {"token", tokenInput(context.tensors, progress.lastToken, reuseTokenBuffers)},
      {"token_length", tokenLengthInput(context.tensors, reuseTokenBuffers)},
      {"h_in", progress.h},
      {"c_in", progress.c}};
  const auto aim = [&](std::optional<platform::ml::MLPredictionOptions>& stored)
      -> const platform::ml::MLPredictionOptions& {
    aimStateOutputs(context.tensors, stored, progress.h.get(), progress.c.get());
    return optionsOr(stored);
  };
  MultilingualStepOutcome outcome;
  switch (path) {
    case MultilingualStepPath::noEncProj: {
      inputs.add("encoder_proj", projSlice);
      const auto out =
          models.decoderJointNoEncProj->prediction(inputs, aim(options.decoderJointNoEncProj));
      const auto logits = stepOutput(*out, "logits", messages.noEncProj);
      outcome.h = stepOutput(*out, "h_out", messages.noEncProj);
      outcome.c = stepOutput(*out, "c_out", messages.noEncProj);
      outcome.token = chooseTokenFromLogits(context, *logits);
      return outcome;
    }
    case MultilingualStepPath::argmax: {
      inputs.add("encoder", encoderSlice);
      const auto out =
          models.decoderJointArgmax->prediction(inputs, aim(options.decoderJointArgmax));
      const auto tokenId = stepOutput(*out, "token_id", messages.argmax);
      outcome.h = stepOutput(*out, "h_out", messages.argmax);
      outcome.c = stepOutput(*out, "c_out", messages.argmax);
      if (tokenId->count() < 1) throw ASRError::processingFailed(messages.argmax);
      outcome.token = static_cast<std::int32_t>(tokenId->value(0));
      return outcome;
    }
    case MultilingualStepPath::decoderJoint: {
      inputs.add("encoder", encoderSlice);
      const auto out = models.decoderJoint->prediction(inputs, aim(options.decoderJoint));
      const auto logits = stepOutput(*out, "logits", messages.decoderJoint);
      outcome.h = stepOutput(*out, "h_out", messages.decoderJoint);
      outcome.c = stepOutput(*out, "c_out", messages.decoderJoint);
      outcome.token = chooseTokenFromLogits(context, *logits);
      return outcome;
    }
    case MultilingualStepPath::bare: {
      static const platform::ml::MLPredictionOptions fresh;
      const bool drain = caller == MultilingualStepCaller::drain;
      const auto out = models.decoder->prediction(inputs, drain ? fresh : aim(options.decoder));
      const auto decoderOut = stepOutput(*out, "decoder_out", messages.decoder);
      outcome.h = stepOutput(*out, "h_out", messages.decoder);
      outcome.c = stepOutput(*out, "c_out", messages.decoder);
      const auto jointOut = models.joint->prediction(
          NemotronStepFeatures{{"encoder", encoderSlice},
                               {"decoder", copyDecoderOutput(*decoderOut)}},
          drain ? fresh : optionsOr(options.joint));
      outcome.token =
          chooseTokenFromLogits(context, *stepOutput(*jointOut, "logits", messages.joint));
      return outcome;
    }
  }
  throw ASRError::processingFailed(noDecodePathMessage);
}

void commitEmittedToken(MultilingualDecodeContext& context, MultilingualChunkProgress& progress,
                        std::int64_t token, std::int64_t frame, std::shared_ptr<MLMultiArray> h,
                        std::shared_ptr<MLMultiArray> c) {
  progress.tokens.push_back(token);
  if (context.bias != nullptr) context.bias->appendToken(token);
  const bool isTag = context.config.langTagTokenIds.count(token) != 0;
  if (!isTag) {
    TokenTiming timing;
    timing.token = context.tokenizer.tokenPiece(token).value_or("");
    timing.tokenId = static_cast<int>(token);
    timing.startTime =
        static_cast<double>(frame + context.absoluteFrameBase) * nemotronEncoderFrameSeconds;
    timing.endTime = timing.startTime + nemotronEncoderFrameSeconds;
    timing.confidence = 1.0f;
    progress.timings.push_back(std::move(timing));
  }
  progress.lastToken = static_cast<std::int32_t>(token);
  progress.h = std::move(h);
  progress.c = std::move(c);
  if (isTag && !context.languageKnown && !progress.detectedLanguage) {
    progress.detectedLanguage = tagLanguage(context.tokenizer, token);
  }
}

void decodeFramesOneByOne(MultilingualDecodeContext& context, const MLMultiArray& encoded,
                          const std::shared_ptr<MLMultiArray>& encoderProj, std::int64_t frameCount,
                          MultilingualChunkProgress& progress) {
  for (std::int64_t t = 0; t < frameCount; ++t) {
    std::shared_ptr<MLMultiArray> encoderSlice;
    if (context.tensors.encoderStepBuf) {
      copyEncoderFrame(encoded, t, *context.tensors.encoderStepBuf);
      encoderSlice = context.tensors.encoderStepBuf;
    } else {
      encoderSlice = encoderFrame(encoded, t);
    }
    std::shared_ptr<MLMultiArray> projSlice;
    if (encoderProj && context.models.decoderJointNoEncProj) {
      if (context.tensors.encoderProjStepBuf) {
        copyProjectionFrame(*encoderProj, t, *context.tensors.encoderProjStepBuf);
        projSlice = context.tensors.encoderProjStepBuf;
      } else {
        projSlice = projectionFrame(*encoderProj, t);
      }
    }
    // Presence alone switches the buffers off, whatever the value.
    const bool reuseTokenBuffers = std::getenv("CORVANE_DISABLE_TOKEN_PREALLOC") == nullptr;
    for (int emitted = 0; emitted < nemotronMaxSymbolsPerFrame; ++emitted) {
      const auto path = frameLoopStepPath(context, projSlice != nullptr);
      if (!path) throw ASRError::processingFailed(noDecodePathMessage);
      MultilingualStepOutcome outcome =
          runStepPath(context, *path, progress, encoderSlice, projSlice, reuseTokenBuffers,
                      MultilingualStepCaller::frameLoop);
      if (outcome.token == context.config.blankIdx) break;
      commitEmittedToken(context, progress, outcome.token, t, std::move(outcome.h),
                         std::move(outcome.c));
    }
  }
}

}  // namespace corvane
