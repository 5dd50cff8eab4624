#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asr/offline/cohere/cohere_asr_config.h"
#include "engine/asr/offline/cohere/cohere_mel_spectrogram.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// Token ids as "vocab.json" writes them, wider than any id the decoder chooses.
using CohereVocabulary = std::map<std::int64_t, std::string>;

// The Cohere Transcribe recognizer: log-mel features, the encoder, the greedy decoder over
// external key/value caches and the text of the ids. One call at a time, on the caller's thread;
// the models come in with each call and stay the caller's.
class CoherePipeline {
 public:
  enum class DecoderVariant { v2, v1 };

  struct LoadedModels {
    std::shared_ptr<platform::ml::MLModel> encoder;
    std::shared_ptr<platform::ml::MLModel> decoder;
    CohereVocabulary vocabulary;
    DecoderVariant decoderVariant = DecoderVariant::v2;
  };

  struct TranscriptionResult {
    std::string text;
    std::vector<int> tokenIds;
    double encoderSeconds = 0;
    double decoderSeconds = 0;
    double totalSeconds = 0;
  };

  struct EncoderOutput {
    std::shared_ptr<platform::ml::MLMultiArray> hiddenStates;
    int validFrames = 0;
  };

  // "cohere_decoder_cache_external_v2.mlmodelc" / "cohere_decoder_cache_external.mlmodelc".
  static std::string_view fileName(DecoderVariant variant);
  // v2 takes a self-attention mask of all 108 positions, v1 one as long as the positions so far.
  static bool usesFixedLengthMask(DecoderVariant variant);

  explicit CoherePipeline(std::shared_ptr<const CohereMelSpectrogram> melExtractor);

  // Loads the encoder, the variant's decoder and "vocab.json" from their folders. Throws
  // CohereAsrError (decoder missing, decoder not cache-external, vocabulary of another shape),
  // the runtime's error for a model that does not load, platform::json::JsonError for a
  // vocabulary that is not JSON or cannot be read.
  static LoadedModels loadModels(const std::filesystem::path& encoderFolder,
                                 const std::filesystem::path& decoderFolder,
                                 const std::filesystem::path& vocabularyFolder,
                                 DecoderVariant variant, platform::ml::MLComputeUnits computeUnits);

  // One piece of 16 kHz mono audio; a piece longer than one window goes through transcribe's
  // overlapping windows rather than losing its end.
  TranscriptionResult transcribeSegment(std::span<const float> samples, const LoadedModels& models,
                                        CohereAsrConfig::Language language, int maxNewTokens,
                                        float repetitionPenalty, int noRepeatNgramSize);
  // Audio of any length: windows of 35 s, 30 s apart, their ids joined over the overlap.
  TranscriptionResult transcribe(std::span<const float> samples, const LoadedModels& models,
                                 CohereAsrConfig::Language language, int maxNewTokens,
                                 float repetitionPenalty, int noRepeatNgramSize);

  // The encoder over 128 bands of 3500 frames.
  EncoderOutput encode(const CohereMelSpectrogram::Output& features,
                       const platform::ml::MLModel& encoder);
  // Greedy ids after the language prompt, without it and without the end id; at most
  // `maxNewTokens` and at most the 99 the decoder's positions leave.
  std::vector<int> decode(const std::shared_ptr<platform::ml::MLMultiArray>& encoderHiddenStates,
                          int encoderValidLength, CohereAsrConfig::Language language,
                          int maxNewTokens, int noRepeatNgramSize,
                          const platform::ml::MLModel& decoder, float repetitionPenalty,
                          bool fixedLengthMask);

  // Pieces joined, byte pieces decoded as UTF-8, control and special pieces left out.
  static std::string tokensToText(std::span<const int> ids, const CohereVocabulary& vocabulary);

 private:
  struct WindowIds {
    std::vector<int> ids;
    double encoderSeconds = 0;
    double decoderSeconds = 0;
  };
  WindowIds decodeWindow(std::span<const float> samples, const LoadedModels& models,
                         CohereAsrConfig::Language language, int maxNewTokens,
                         float repetitionPenalty, int noRepeatNgramSize);
  TranscriptionResult transcribeWindows(std::span<const float> samples, const LoadedModels& models,
                                        CohereAsrConfig::Language language, int maxNewTokens,
                                        float repetitionPenalty, int noRepeatNgramSize);

  std::mutex mutex_;
  std::shared_ptr<const CohereMelSpectrogram> melExtractor_;
};

// The vocabulary of "vocab.json" in `folder`: decimal-id keys to pieces; keys that are not
// 64-bit integers are skipped.
CohereVocabulary loadCohereVocabulary(const std::filesystem::path& folder);

}  // namespace corvane
