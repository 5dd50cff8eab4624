#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/asr/nemotron/decoder/multilingual_step_tensors.h"
#include "engine/foundation/asr_result.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

class NemotronMultilingualTokenizer;
class NemotronVocabularyBias;
struct NemotronMultilingualStreamingConfig;

// The step models a recognizer decodes with; any may be absent.
struct MultilingualStepModels {
  std::shared_ptr<const platform::ml::MLModel> decoder;
  std::shared_ptr<const platform::ml::MLModel> joint;
  std::shared_ptr<const platform::ml::MLModel> decoderJoint;
  std::shared_ptr<const platform::ml::MLModel> decoderJointArgmax;
  std::shared_ptr<const platform::ml::MLModel> decoderJointNoEncProj;
  std::shared_ptr<const platform::ml::MLModel> jointNoEncProjBatched;
  // Frames per batched joint call.
  std::int64_t batchedK = 8;
};

// How the speculative route's windows ended.
struct SpeculationCounts {
  std::int64_t windowsTotal = 0;
  std::int64_t windowsAllBlank = 0;
  std::int64_t windowsHitNonBlank = 0;
};

// What one chunk's decode has done so far. The recognizer takes it over only when the whole chunk
// succeeded, so a failed chunk leaves no token, timing, language or decoder state behind and a
// retry decodes it exactly once.
struct MultilingualChunkProgress {
  std::int32_t lastToken = 0;
  std::shared_ptr<platform::ml::MLMultiArray> h;
  std::shared_ptr<platform::ml::MLMultiArray> c;
  std::vector<std::int64_t> tokens;
  std::vector<TokenTiming> timings;
  // The language of the first tag decoded, kept only when the stream had none before.
  std::optional<std::string> detectedLanguage;
  SpeculationCounts speculation;
};

// Everything the step routes read, and the few recognizer-owned things they write (the reusable
// tensors, the bias tail).
struct MultilingualDecodeContext {
  const MultilingualStepModels& models;
  const NemotronMultilingualStreamingConfig& config;
  const NemotronMultilingualTokenizer& tokenizer;
  NemotronVocabularyBias* bias = nullptr;
  MultilingualStepTensors& tensors;
  // Mutable only for the state outputs' backings, aimed anew before each step.
  MultilingualPredictionOptions& options;
  // Absolute encoder frame of the chunk's frame 0.
  std::int64_t absoluteFrameBase = 0;
  // Whether the stream already named its language (later tags never replace it).
  bool languageKnown = false;
  // Hears (argmax, choice, their raw logits) when the bias changed a choice.
  std::function<void(std::int64_t, std::int64_t, float, float)> onBiasFlip;
};

}  // namespace corvane
