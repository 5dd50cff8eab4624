#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "whisper/core/model_state.h"
#include "whisper/decoding/decoding_options.h"
#include "whisper/decoding/model_support.h"
#include "whisper/decoding/model_variant.h"
#include "whisper/decoding/text_decoding.h"
#include "whisper/decoding/transcription_result.h"
#include "whisper/shell/larkspur_config.h"

namespace larkspur {

class TranscriptionProgressCounter;
class WhisperTokenizer;

// The one way into the Whisper engine: it resolves a model folder (given, or downloaded from a
// hub repository), loads the four models and a matching tokenizer, and transcribes 16 kHz mono
// samples. Not an actor: a caller does not run two operations that change one facade at once;
// the batch entry point runs its arrays side by side on its own bounded pool.
class Larkspur {
 public:
  static constexpr std::int64_t sampleRate = 16000;
  static constexpr std::int64_t hopLength = 160;
  static constexpr float secondsPerTimeToken = 0.02f;

  using ModelStateCallback =
      std::function<void(std::optional<ferrowind::ModelState> previous, ferrowind::ModelState)>;
  using TranscriptionStateCallback = std::function<void(TranscriptionState)>;
  using SegmentDiscoveryCallback = std::function<void(const std::vector<TranscriptionSegment>&)>;
  using DownloadProgress = std::function<void(double fraction)>;

  // Reads the configuration once: components, compute units, the logger's level; then resolves
  // the model folder, prewarms and loads as the configuration says. Throws what those throw.
  explicit Larkspur(const LarkspurConfig& config, std::stop_token stop = {});
  // Builds the configuration from these values; token, endpoint, audio input and VAD absent.
  Larkspur(std::optional<std::string> model, std::optional<std::filesystem::path> downloadBase,
           std::optional<std::string> modelRepo, std::optional<std::filesystem::path> modelFolder,
           std::optional<std::filesystem::path> tokenizerFolder,
           std::optional<ModelComputeOptions> computeOptions,
           std::shared_ptr<AudioProcessing> audioProcessor,
           std::shared_ptr<FeatureExtracting> featureExtractor,
           std::shared_ptr<AudioEncoding> audioEncoder, std::shared_ptr<TextDecoding> textDecoder,
           std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> logitsFilters,
           std::shared_ptr<SegmentSeeking> segmentSeeker, bool verbose,
           ferrowind::Logging::LogLevel logLevel, std::optional<bool> prewarm,
           std::optional<bool> load, bool download, bool useBackgroundDownloadSession,
           std::stop_token stop = {});
  virtual ~Larkspur();

  Larkspur(const Larkspur&) = delete;
  Larkspur& operator=(const Larkspur&) = delete;

  // --- Stored state.
  ModelVariant modelVariant() const { return modelVariant_; }
  ferrowind::ModelState modelState() const { return modelState_; }
  const ModelComputeOptions& modelCompute() const { return modelCompute_; }
  const AudioInputConfig& audioInputConfig() const { return audioInputConfig_; }
  void setAudioInputConfig(AudioInputConfig config) { audioInputConfig_ = std::move(config); }
  std::shared_ptr<const WhisperTokenizer> tokenizer() const { return tokenizer_; }
  // Also gives the tokenizer to the text decoder; a tokenizer given here is kept across loads.
  void setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer);
  const std::shared_ptr<AudioProcessing>& audioProcessor() const { return audioProcessor_; }
  const std::shared_ptr<FeatureExtracting>& featureExtractor() const { return featureExtractor_; }
  const std::shared_ptr<AudioEncoding>& audioEncoder() const { return audioEncoder_; }
  const std::shared_ptr<TextDecoding>& textDecoder() const { return textDecoder_; }
  const std::shared_ptr<SegmentSeeking>& segmentSeeker() const { return segmentSeeker_; }
  const std::shared_ptr<VoiceActivityDetector>& voiceActivityDetector() const {
    return voiceActivityDetector_;
  }
  TranscriptionTimings currentTimings() const;
  std::shared_ptr<TranscriptionProgressCounter> progress() const;
  const std::optional<std::filesystem::path>& modelFolder() const { return modelFolder_; }
  void setModelFolder(std::optional<std::filesystem::path> folder) {
    modelFolder_ = std::move(folder);
  }
  const std::optional<std::filesystem::path>& tokenizerFolder() const { return tokenizerFolder_; }
  void setTokenizerFolder(std::optional<std::filesystem::path> folder) {
    tokenizerFolder_ = std::move(folder);
  }
  bool useBackgroundDownloadSession() const { return useBackgroundDownloadSession_; }
  void setSegmentDiscoveryCallback(SegmentDiscoveryCallback callback) {
    segmentDiscoveryCallback_ = std::move(callback);
  }
  void setModelStateCallback(ModelStateCallback callback) {
    modelStateCallback_ = std::move(callback);
  }
  void setTranscriptionStateCallback(TranscriptionStateCallback callback) {
    transcriptionStateCallback_ = std::move(callback);
  }

  // --- Model folder resolution and download.
  void setupModels(const std::optional<std::string>& model,
                   const std::optional<std::filesystem::path>& downloadBase,
                   const std::optional<std::string>& modelRepo,
                   const std::optional<std::string>& modelToken,
                   const std::optional<std::filesystem::path>& modelFolder, bool download,
                   const std::string& remoteConfigName, const std::string& endpoint,
                   std::stop_token stop = {});
  // The local folder of the one model folder of `repo` whose name holds `variant`, fetched into
  // the hub client's snapshot of the repository. Throws WhisperError(modelsUnavailable) when no
  // single folder matches, and the hub's errors.
  static std::filesystem::path download(const std::string& variant,
                                        const std::optional<std::filesystem::path>& downloadBase,
                                        bool useBackgroundSession, const std::string& repo,
                                        const std::optional<std::string>& token,
                                        const std::string& endpoint,
                                        const DownloadProgress& progressCallback = nullptr,
                                        std::stop_token stop = {});
  static std::string deviceName();
  static ModelSupport recommendedModels();
  static ModelSupport recommendedRemoteModels(const std::string& repo,
                                              const std::optional<std::filesystem::path>& base,
                                              const std::optional<std::string>& token,
                                              const std::string& remoteConfigName,
                                              const std::string& endpoint);
  static ModelSupportConfig fetchModelSupportConfig(
      const std::string& repo, const std::optional<std::filesystem::path>& base,
      const std::optional<std::string>& token, const std::string& remoteConfigName,
      const std::string& endpoint);
  // The models the repository's support table gives this device that match at least one of
  // the shell patterns, ordered by size (formatModelFiles). Never throws.
  static std::vector<std::string> fetchAvailableModels(
      const std::string& repo, const std::vector<std::string>& matching,
      const std::optional<std::filesystem::path>& base, const std::optional<std::string>& token,
      const std::string& remoteConfigName, const std::string& endpoint);

  // --- Loading.
  void prewarmModels(std::stop_token stop = {});
  void loadModels(bool prewarmMode = false, std::stop_token stop = {});
  // Loads a tokenizer for the loaded model's size unless the one held already is for it.
  void loadTokenizerIfNeeded(std::stop_token stop = {});
  void unloadModels();
  void clearState();
  static void loggingCallback(std::function<void(const std::string&)> callback);

  // --- Language detection.
  struct LanguageDetection {
    std::string language;
    std::map<std::string, float> langProbs;
  };
  // The language of the file's first 30 seconds, all channels mixed.
  LanguageDetection detectLanguage(const std::filesystem::path& audioPath,
                                   std::stop_token stop = {});
  // The language of the first window of the samples; loads the models first when they are not
  // loaded. Throws WhisperError for a model without languages, a missing tokenizer or a failed
  // decoder step.
  LanguageDetection detectLangauge(std::span<const float> audioArray, std::stop_token stop = {});

  // --- Transcription of 16 kHz mono samples.
  using ResultList = std::vector<std::shared_ptr<TranscriptionResult>>;
  // One run of the transcribe task; loads the models first when they are not loaded.
  virtual ResultList runTranscribeTask(std::span<const float> audioArray,
                                       const std::optional<DecodingOptions>& decodeOptions,
                                       const TranscriptionCallback& callback = nullptr,
                                       const SegmentDiscoveryCallback& segmentCallback = nullptr,
                                       std::stop_token stop = {});
  // One result; with VAD chunking asked for and audio longer than a window, one result per
  // chunk that transcribed, in chunk order and at the chunk's place in the audio.
  virtual ResultList transcribeSamples(std::span<const float> audioArray,
                                       const std::optional<DecodingOptions>& decodeOptions,
                                       const TranscriptionCallback& callback = nullptr,
                                       const SegmentDiscoveryCallback& segmentCallback = nullptr,
                                       std::stop_token stop = {});
  // The first result of transcribeSamples, null when it has none.
  std::shared_ptr<TranscriptionResult> transcribeSamplesFirstResult(
      std::span<const float> audioArray, const std::optional<DecodingOptions>& decodeOptions,
      const TranscriptionCallback& callback = nullptr, std::stop_token stop = {});

  // Loads the file as 16 kHz mono with the facade's channel mode, then transcribes it; the
  // transcription state callback hears convertingAudio, transcribing and finished.
  virtual ResultList transcribeFile(const std::filesystem::path& audioPath,
                                    const std::optional<DecodingOptions>& decodeOptions,
                                    const TranscriptionCallback& callback = nullptr,
                                    std::stop_token stop = {});
  // The first result of transcribeFile, null when it has none.
  std::shared_ptr<TranscriptionResult> transcribeFileFirstResult(
      const std::filesystem::path& audioPath, const std::optional<DecodingOptions>& decodeOptions,
      const TranscriptionCallback& callback = nullptr, std::stop_token stop = {});

  // The results of one input, or the error that ended it.
  struct ArrayOutcome {
    ResultList results;
    std::exception_ptr error;
  };
  // A success's results, or nothing for a failure; same order.
  static std::vector<std::optional<ResultList>> optionalResultLists(
      const std::vector<ArrayOutcome>& outcomes);

  // One outcome per array, in order. At most the largest `concurrentWorkerCount` of the
  // options run at once (all when it is 0); an array's progress reports carry its position as
  // `windowId`, and with seek offsets its discovered segments reach the segment discovery
  // callback moved by its offset. Lists of another length than the arrays give one failure.
  std::vector<ArrayOutcome> transcribeWithOptions(
      const std::vector<std::vector<float>>& audioArrays,
      const std::vector<std::optional<DecodingOptions>>& decodeOptionsArray,
      const std::optional<std::vector<std::int64_t>>& seekOffsets = std::nullopt,
      const TranscriptionCallback& callback = nullptr, std::stop_token stop = {});
  std::vector<ArrayOutcome> transcribeArraysWithResults(
      const std::vector<std::vector<float>>& audioArrays,
      const std::optional<DecodingOptions>& decodeOptions,
      const TranscriptionCallback& callback = nullptr, std::stop_token stop = {});
  std::vector<std::optional<ResultList>> transcribeArrays(
      const std::vector<std::vector<float>>& audioArrays,
      const std::optional<DecodingOptions>& decodeOptions,
      const TranscriptionCallback& callback = nullptr, std::stop_token stop = {});
  // One outcome per path: the load's error for a file that could not be loaded, else the
  // transcription of its samples; the state callback hears convertingAudio, transcribing and
  // finished once for the whole list.
  std::vector<ArrayOutcome> transcribeFilesWithResults(
      const std::vector<std::filesystem::path>& audioPaths,
      const std::optional<DecodingOptions>& decodeOptions,
      const TranscriptionCallback& callback = nullptr, std::stop_token stop = {});
  std::vector<std::optional<ResultList>> transcribeFiles(
      const std::vector<std::filesystem::path>& audioPaths,
      const std::optional<DecodingOptions>& decodeOptions,
      const TranscriptionCallback& callback = nullptr, std::stop_token stop = {});

 private:
  void setModelState(ferrowind::ModelState state);
  static TranscriptionTimings resetTimings();

  ModelVariant modelVariant_ = ModelVariant::tiny;
  // The size the held tokenizer was loaded for; none when the caller gave it.
  std::optional<ModelVariant> tokenizerVariant_;
  ferrowind::ModelState modelState_ = ferrowind::ModelState::unloaded;
  ModelComputeOptions modelCompute_;
  AudioInputConfig audioInputConfig_;
  std::shared_ptr<const WhisperTokenizer> tokenizer_;
  std::shared_ptr<AudioProcessing> audioProcessor_;
  std::shared_ptr<FeatureExtracting> featureExtractor_;
  std::shared_ptr<AudioEncoding> audioEncoder_;
  std::shared_ptr<TextDecoding> textDecoder_;
  std::shared_ptr<SegmentSeeking> segmentSeeker_;
  std::shared_ptr<VoiceActivityDetector> voiceActivityDetector_;
  // The batch's children read the timings and replace the progress object side by side.
  mutable std::mutex sharedStateMutex_;
  TranscriptionTimings currentTimings_;
  std::shared_ptr<TranscriptionProgressCounter> progress_;
  std::optional<std::filesystem::path> modelFolder_;
  std::optional<std::filesystem::path> tokenizerFolder_;
  bool useBackgroundDownloadSession_ = false;
  SegmentDiscoveryCallback segmentDiscoveryCallback_;
  ModelStateCallback modelStateCallback_;
  TranscriptionStateCallback transcriptionStateCallback_;
  // Serialises loading within the batch, whose children may each find the models unloaded.
  std::mutex loadMutex_;
};

}  // namespace larkspur
