#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/transcription/engines/cohere_language.h"

namespace sayl {

// The Cohere log-mel front end's settings.
struct CohereMelConfig {
  int sampleRate = 16000;
  int winLength = 400;
  int hopLength = 160;
  int nMels = 128;
  float fMin = 0.0f;
  float fMax = 8000.0f;
  float preemph = 0.97f;
  float magPower = 2.0f;
  float logZeroGuard = 5.960464477539063e-08f;
  float cmvnEpsilon = 1e-5f;

  friend bool operator==(const CohereMelConfig&, const CohereMelConfig&) = default;
};

enum class CohereDecoderVariant { v2, v1 };

// Loaded Cohere encoder, decoder and vocabulary.
class CohereModelSet {
 public:
  virtual ~CohereModelSet() = default;
};

struct CohereSegmentResult {
  std::string text;
  std::vector<int> tokenIds;
};

// The Cohere Transcribe pipeline, as the transcription service uses it. Calls block their
// caller; errors are the engine's own.
class CoherePipelineEngine {
 public:
  virtual ~CoherePipelineEngine() = default;
  // Loads "cohere_encoder.mlmodelc", the cache-external decoder and "vocab.json" from `folder`
  // on the CPU and Neural Engine.
  virtual std::shared_ptr<CohereModelSet> loadModels(const std::filesystem::path& folder,
                                                     CohereDecoderVariant variant) = 0;
  // Transcribes at most 35 s of 16 kHz samples.
  virtual CohereSegmentResult transcribeSegment(const std::vector<float>& samples,
                                                const CohereModelSet& models,
                                                CohereLanguage language, int maxNewTokens,
                                                int noRepeatNgramSize, float repetitionPenalty) = 0;
  // How many ids the decoder is forced through before it generates: the language's prompt.
  virtual int decoderPromptLength(CohereLanguage language) const = 0;
};

}  // namespace sayl
