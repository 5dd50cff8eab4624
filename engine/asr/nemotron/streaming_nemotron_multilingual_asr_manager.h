#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/asr/nemotron/decoder/multilingual_decode_context.h"
#include "engine/asr/nemotron/decoder/multilingual_encoder_stage.h"
#include "engine/asr/nemotron/nemotron_multilingual_streaming_config.h"
#include "engine/asr/nemotron/shared_nemotron_multilingual_models.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/asr_result.h"
#include "engine/models/download_progress.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::audio {
class PcmBuffer;
}  // namespace platform::audio

namespace platform::ml {
class MLState;
}  // namespace platform::ml

namespace corvane {

class AudioConverter;
class CustomVocabularyTerm;
class NemotronMelExtractor;
class NemotronVocabularyBias;

// What the machine can run: the int8 models need a Neural Engine, and an encoder that keeps its
// caches as model state needs the runtime's model state. Both hold here; tests turn them off.
struct NemotronMultilingualCapabilities {
  bool hasNeuralEngine = true;
  bool supportsModelState = true;
};

// The quiet-chunk gate: a threshold of 0 switches it off.
struct NemotronVoiceGateSettings {
  float rmsThreshold = 0;
  std::int64_t hangoverChunks = 2;

  // From "CORVANE_VAD_RMS_THRESHOLD" and "CORVANE_VAD_HANGOVER_CHUNKS", read once per process.
  static const NemotronVoiceGateSettings& fromEnvironment();
  // A threshold strictly between 0 and 1, else 0; a decimal hangover above 0, else 2.
  static float thresholdFrom(std::optional<std::string_view> value);
  static std::int64_t hangoverFrom(std::optional<std::string_view> value);
};

// The second decoding of spans that held speech energy but decoded to nothing lexical.
struct NemotronBlankRescueSettings {
  float rmsThreshold = 0.0025f;
  bool enabled = true;

  // From "CORVANE_RESCUE_RMS_THRESHOLD" and "CORVANE_DISABLE_BLANK_RESCUE", read once per process.
  static const NemotronBlankRescueSettings& fromEnvironment();
  // Any C-locale number (0, negative or NaN switch the rescue off); 0.0025 when unset or not a
  // number.
  static float thresholdFrom(std::optional<std::string_view> value);
  // Enabled when unset or "0", "false" or "no" in any case; any other value disables it.
  static bool enabledFrom(std::optional<std::string_view> value);
  bool active() const { return enabled && rmsThreshold > 0; }
};

// The live recognizer of the multilingual Nemotron streaming model: a language prompt steers the
// encoder, the decoder's first language tag names the language, custom vocabulary biases the
// token choice, quiet chunks may be skipped, the next chunk's encoder runs while this one decodes,
// and runs of blank frames are skipped by a batched joint.
//
// A chunk either succeeds whole or changes nothing but profiling counters: its tokens, timings,
// language, decoder state and carried encoder context are taken over only when it succeeded, and
// its samples leave the buffer only then, so a failed chunk is retried as it was. Every operation
// holds the recognizer's mutex for its whole run; the partial callback is called under it and must
// not call back in.
class StreamingNemotronMultilingualAsrManager {
 public:
  using PartialCallback = std::function<void(const std::string&)>;

  // Without a configuration the models run on the CPU and Neural Engine with low-precision
  // accumulation allowed.
  explicit StreamingNemotronMultilingualAsrManager(
      std::optional<platform::ml::MLModelConfiguration> configuration = std::nullopt);
  ~StreamingNemotronMultilingualAsrManager();

  // "latin" for codes starting with en, es, fr, it, pt or de (any case), else "multilingual".
  static std::string variantName(std::string_view languageCode);
  // The variant folder models root / "nemotron-multilingual" / variant / "<chunkMs>ms", complete:
  // a folder missing any of the six files the app checks (a compiled model counting only when
  // whole) gets what is missing from the hub; a complete one whose tokenizer has a stray "<blank>"
  // gets that file again, keeping the old copy when the download fails.
  static std::filesystem::path downloadVariant(
      std::string_view languageCode, std::int64_t chunkMs,
      const std::optional<std::filesystem::path>& modelsRoot = std::nullopt,
      const ProgressHandler& progress = {});
  static std::vector<std::string> missingVariantFiles(const std::filesystem::path& folder);
  static bool hasCorruptBlankEntry(const std::filesystem::path& tokenizerFile,
                                   const std::filesystem::path& metadataFile);
  // Where the model `name` of `directory` loads from: "<name>.mlmodelc" when it is there, else
  // "<name>.mlpackage" compiled once and cached beside it under that name. When the cache cannot
  // be written the compiled copy is returned where the compiler left it, alone in a private
  // temporary folder (the returned path's parent) that the caller removes once it has loaded the
  // model. Neither there: ASRError(processingFailed); a compile error is passed on.
  static std::filesystem::path loadCompiledModel(const std::filesystem::path& directory,
                                                 std::string_view name);
  // The model `name` of `directory`, loaded from where loadCompiledModel puts it; a compiled copy
  // left in a temporary folder is removed once loaded.
  static std::shared_ptr<const platform::ml::MLModel> loadModel(
      const std::filesystem::path& directory, std::string_view name,
      const platform::ml::MLModelConfiguration& configuration);
  // Loads every model the folder holds, "metadata.json" and "tokenizer.json", and checks that
  // the set can run (validateMultilingualModelSet).
  static SharedNemotronMultilingualModels load(
      const std::filesystem::path& folder,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const NemotronMultilingualCapabilities& capabilities = {});
  static SharedNemotronMultilingualModels downloadAndLoad(
      std::string_view languageCode, std::int64_t chunkMs,
      const std::optional<std::filesystem::path>& modelsRoot = std::nullopt,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progress = {});

  platform::ml::MLModelConfiguration configuration() const;
  void setCapabilities(const NemotronMultilingualCapabilities& capabilities);
  void setVoiceGate(const NemotronVoiceGateSettings& settings);
  void setBlankRescue(const NemotronBlankRescueSettings& settings);

  // Installs a loaded set: its models, configuration and tokenizer, fresh stream state, per-model
  // output buffers and step tensors. Refuses a set that cannot run with ASRError(processingFailed)
  // and keeps what was installed before.
  void loadSharedModels(const SharedNemotronMultilingualModels& shared);
  // Loads the folder's set and remembers the folder for loading "decoder_joint" later.
  void loadModelsFromDirectory(const std::filesystem::path& folder);

  void setPartialTranscriptCallback(PartialCallback callback);
  // The prompt of the language (the default for none); with the forced prefix on, the decoder is
  // seeded with the language's tag. Never throws.
  void setLanguage(const std::optional<std::string>& languageCode);
  void setUseForcedPrefix(bool enabled);
  bool isForcedPrefixEnabled() const;
  void setPromptId(std::int64_t id);
  std::int64_t promptId() const;
  std::optional<std::string> detectedLanguage() const;
  void setAppendTerminalPunctuation(bool enabled);
  // Terms to favour; an empty list turns biasing off. Never throws.
  void setCustomVocabulary(std::vector<CustomVocabularyTerm> terms);

  // A fresh utterance: empties the buffer and tokens and resets the stream state. Never throws.
  void reset();
  void cleanup();
  void resetStates();

  void appendAudio(const platform::audio::PcmBuffer& buffer);
  void appendSamples(std::span<const float> samples);
  // Appends the buffer and decodes every complete chunk; always returns "" (text goes to the
  // partial callback).
  std::string processAudio(const platform::audio::PcmBuffer& buffer);
  std::string processSamples(std::span<const float> samples);
  // Decodes every buffered chunk, then the rest zero-padded to a chunk, and returns the text of
  // the utterance.
  std::string flush();
  std::pair<std::string, std::vector<TokenTiming>> finish();
  std::tuple<std::int64_t, std::optional<std::string>, std::int64_t> lastFinishStats() const;
  std::string partialTranscript();
  std::vector<TokenTiming> tokenTimings() const;

  NemotronMultilingualStreamingConfig config() const;
  std::int64_t chunkCount() const;
  std::int64_t vadSkipCount() const;
  std::int64_t processedChunks() const;
  SpeculationCounts speculationCounts() const;
  // Spans that held speech and decoded to nothing lexical, and those a second decoding rescued,
  // since the last state reset.
  std::int64_t detectedBlankSpanCount() const;
  std::int64_t blankRescueCount() const;
  // Some letter, mark or number of any script; "▁", punctuation, symbols and spaces are not.
  static bool hasLexicalContent(std::string_view text);
  // Nanoseconds in the mel step, the encoder step and the decode routes.
  std::uint64_t prepNanos() const;
  std::uint64_t encNanos() const;
  std::uint64_t decNanos() const;

  // Upper-cases the first letter and ends the trimmed text with a terminal mark ("。" for zh and
  // ja, else "."); a text of white space is returned as it is.
  static std::string applyTerminalPunctuation(const std::string& text,
                                              const std::optional<std::string>& language);

 private:
  struct Stream;
  struct BlankRescue {
    std::int64_t frameCursor = 0;
    bool spanOpen = false;
    std::int64_t spanStartFrame = 0;
    std::int64_t spanLastSpeechFrame = 0;
    std::int64_t spanSpeechWindows = 0;
    std::int64_t spanPreRollFrames = 0;
    std::int64_t silentWindowRun = 0;
    std::vector<float> spanAudio;
    bool spanOverflowed = false;
    std::vector<float> preRollTail;
    bool inRescue = false;
    std::int64_t detectedSpans = 0;
    std::int64_t rescuedSpans = 0;
  };

  const NemotronBlankRescueSettings& blankRescueSettings() const;
  void resetModelStatesLocked();
  // Decodes one chunk of the intake and lets the rescue see it; the chunk is consumed once its
  // decode returned, whatever the rescue then does.
  void decodeIntakeChunk(std::span<const float> samples, std::optional<std::vector<float>> next);
  void trackBlankRescueSpan(std::span<const float> chunk, std::int64_t firstFrame);
  void closeBlankRescueSpan();
  void redecodeBlankSpan(const std::vector<float>& audio, std::int64_t spanStart,
                         std::int64_t spanEnd);

  void requireDecodePath(bool needsTokenizer) const;
  void resetStatesLocked();
  void seedForcedPrefixLocked();
  void rebuildVocabularyBiasLocked();
  void decodeBufferedChunks();
  void decodeChunk(std::span<const float> samples, std::optional<std::vector<float>> next);
  MultilingualStepModels stepModels() const;
  std::string transcriptLocked();
  void logBiasFlip(std::int64_t from, std::int64_t to, float fromLogit, float toLogit) const;

  AppLogger logger_{"NemotronMultilingualStreaming"};
  mutable std::mutex mutex_;
  platform::ml::MLModelConfiguration mlConfiguration_;
  NemotronMultilingualCapabilities capabilities_;
  std::optional<NemotronVoiceGateSettings> voiceGate_;
  std::optional<NemotronBlankRescueSettings> blankRescueSettings_;
  BlankRescue rescue_;
  std::unique_ptr<AudioConverter> audioConverter_;
  NemotronMultilingualStreamingConfig config_;
  SharedNemotronMultilingualModels models_;
  std::optional<std::filesystem::path> modelDirectory_;
  std::unique_ptr<NemotronMelExtractor> melExtractor_;
  std::unique_ptr<NemotronMelExtractor> prefetchMelExtractor_;
  std::int64_t batchedK_ = 8;
  MultilingualPredictionOptions options_;
  MultilingualStepTensors tensors_;
  std::unique_ptr<Stream> stream_;
  bool appendTerminalPunctuation_ = false;

  std::vector<float> audioBuffer_;
  std::size_t audioBufferOffset_ = 0;
  std::vector<std::int64_t> accumulatedTokenIds_;
  std::vector<TokenTiming> accumulatedTokenTimings_;
  std::vector<TokenTiming> lastFinishTokenTimings_;
  std::vector<CustomVocabularyTerm> vocabularyTerms_;
  std::unique_ptr<NemotronVocabularyBias> vocabularyBias_;
  std::optional<std::string> firstDetectedLanguage_;
  std::int64_t absoluteFrameBase_ = 0;
  std::int64_t processedChunks_ = 0;
  std::int64_t lastFinishTokenCount_ = 0;
  std::optional<std::string> lastFinishDetectedLanguage_;
  std::int64_t lastFinishProcessedChunks_ = 0;

  std::int32_t currentPromptId_ = 0;
  std::optional<std::string> currentLanguageCode_;
  bool useForcedPrefix_ = false;
  PartialCallback partialCallback_;

  std::uint64_t prepNanos_ = 0;
  std::uint64_t encNanos_ = 0;
  std::uint64_t decNanos_ = 0;
  std::int64_t chunkCount_ = 0;
  std::int64_t vadSkipCount_ = 0;
  std::int64_t vadConsecutiveLowChunks_ = 0;
  SpeculationCounts speculation_;
};

}  // namespace corvane
