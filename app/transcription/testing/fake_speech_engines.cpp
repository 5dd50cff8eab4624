#include "app/transcription/testing/fake_speech_engines.h"

#include <cstdint>
#include <stdexcept>
#include <stop_token>
#include <utility>

#include "platform/audio/pcm_buffer.h"
#include "platform/error/error.h"

namespace sayl::testing {
namespace {

using State = FakeSpeechEngines::State;

void failIf(bool failing, const std::string& call) {
  if (failing) throw std::runtime_error(call + " failed");
}

// One object stands in for all three streaming recognizers; `name_` tells which it is.
class FakeStreamingRecognizer final : public NemotronStreamingRecognizer,
                                      public NemotronMultilingualRecognizer,
                                      public UnifiedStreamingRecognizer {
 public:
  FakeStreamingRecognizer(std::string name, std::shared_ptr<State> state)
      : name_(std::move(name)), state_(std::move(state)) {}

  void downloadAndLoadModels(const EngineProgressHandler& progress) override {
    call("downloadAndLoadModels");
    load();
    if (progress) progress(1.0);
  }
  void loadSharedModels(std::shared_ptr<const NemotronMultilingualModelSet>) override {
    call("loadSharedModels");
  }
  std::string processAudio(const platform::audio::PcmBuffer& buffer) override {
    call("processAudio " + std::to_string(buffer.frameLength()));
    take(buffer);
    decode();
    return text_;
  }
  void appendAudio(const platform::audio::PcmBuffer& buffer) override {
    call("appendAudio " + std::to_string(buffer.frameLength()));
    take(buffer);
  }
  void processBufferedAudio() override { decode(); }
  std::string finish() override {
    call("finish");
    return finalText();
  }
  std::string flush() override {
    call("flush");
    return finalText();
  }
  void reset() override {
    call("reset");
    fedSeconds_ = 0;
    text_.clear();
    failIf(state_->streaming.failing.contains("reset"), name_ + ".reset");
  }
  void cleanup() override { call("cleanup"); }
  void setPartialTranscriptCallback(PartialTranscriptHandler handler) override {
    handler_ = std::move(handler);
  }
  std::optional<std::string> detectedLanguage() override {
    return state_->streaming.detectedLanguage;
  }

 private:
  void call(const std::string& what) { state_->record(name_ + "." + what); }
  void load() {
    if (state_->streaming.loadLatch) state_->streaming.loadLatch->wait();
    failIf(state_->streaming.failing.contains("load"), name_ + ".load");
  }
  void take(const platform::audio::PcmBuffer& buffer) {
    if (state_->streaming.appendLatch) state_->streaming.appendLatch->wait();
    failIf(state_->streaming.failing.contains("append"), name_ + ".append");
    fedSeconds_ += buffer.duration();
  }
  void decode() {
    if (!state_->streaming.partialText) return;
    if (auto text = state_->streaming.partialText(fedSeconds_)) {
      text_ = *text;
      if (handler_) handler_(text_);
    }
  }
  std::string finalText() {
    if (state_->streaming.finishLatch) state_->streaming.finishLatch->wait();
    failIf(state_->streaming.failing.contains("finish"), name_ + ".finish");
    return state_->streaming.finalText(fedSeconds_);
  }

  std::string name_;
  std::shared_ptr<State> state_;
  PartialTranscriptHandler handler_;
  double fedSeconds_ = 0;
  std::string text_;
};

class FakeMultilingualModels final : public NemotronMultilingualModelSet {};
class FakeParakeetModels final : public ParakeetModelSet {};

class FakeParakeetRecognizer final : public ParakeetRecognizer {
 public:
  explicit FakeParakeetRecognizer(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::string transcribeSamples(const std::vector<float>& samples, int decoderLayers) override {
    state_->record("parakeet.transcribeSamples " + std::to_string(samples.size()) +
                   " layers=" + std::to_string(decoderLayers));
    failIf(state_->parakeet.failWarmUp, "parakeet.transcribeSamples");
    return {};
  }
  std::string transcribeFile(const std::filesystem::path& audio, int decoderLayers,
                             std::stop_token stop) override {
    state_->record("parakeet.transcribeFile " + audio.filename().string() +
                   " layers=" + std::to_string(decoderLayers));
    if (state_->parakeet.transcribeLatch) state_->parakeet.transcribeLatch->wait(stop);
    if (stop.stop_requested()) throw platform::CancellationError();
    failIf(state_->parakeet.failTranscribe, "parakeet.transcribeFile");
    return state_->parakeet.transcript;
  }

 private:
  std::shared_ptr<State> state_;
};

class FakeParakeetEngine final : public ParakeetEngine {
 public:
  explicit FakeParakeetEngine(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::filesystem::path downloadModels(AsrModelVersion version) override {
    state_->record("parakeet.downloadModels " + std::string(corvane::caseName(version)));
    if (state_->parakeet.downloadLatch) state_->parakeet.downloadLatch->wait();
    failIf(state_->parakeet.failLoad, "parakeet.downloadModels");
    return std::filesystem::path("/models") / std::string(corvane::caseName(version));
  }
  std::shared_ptr<ParakeetModelSet> loadModels(const std::filesystem::path& folder,
                                               AsrModelVersion version) override {
    state_->record("parakeet.loadModels " + folder.string() + " " +
                   std::string(corvane::caseName(version)));
    return std::make_shared<FakeParakeetModels>();
  }
  std::unique_ptr<ParakeetRecognizer> makeRecognizer(const corvane::ASRConfig& config,
                                                     std::shared_ptr<ParakeetModelSet>) override {
    state_->record("parakeet.makeRecognizer melContext=" +
                   std::to_string(config.melChunkContextOverride.value_or(-1)) +
                   " concurrency=" + std::to_string(config.parallelChunkConcurrency));
    return std::make_unique<FakeParakeetRecognizer>(state_);
  }

 private:
  std::shared_ptr<State> state_;
};

class FakeWhisperEngine final : public WhisperEngine {
 public:
  explicit FakeWhisperEngine(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::vector<std::optional<std::vector<WhisperTranscription>>> transcribeArrays(
      const std::vector<std::vector<float>>& arrays,
      const WhisperDecodingOptions& options) override {
    state_->record("whisper.transcribeArrays " + std::to_string(arrays.size()) + "x" +
                   std::to_string(arrays.empty() ? 0 : arrays.front().size()));
    {
      const std::lock_guard lock(state_->mutex);
      state_->whisperOptions.push_back(options);
    }
    return std::vector<std::optional<std::vector<WhisperTranscription>>>(arrays.size());
  }
  std::vector<WhisperTranscription> transcribeFile(const std::filesystem::path& audio,
                                                   const WhisperDecodingOptions& options,
                                                   std::stop_token stop) override {
    state_->record("whisper.transcribeFile " + audio.filename().string());
    {
      const std::lock_guard lock(state_->mutex);
      state_->whisperOptions.push_back(options);
    }
    if (state_->whisper.transcribeLatch) state_->whisper.transcribeLatch->wait(stop);
    if (stop.stop_requested()) throw platform::CancellationError();
    return state_->whisper.results;
  }

 private:
  std::shared_ptr<State> state_;
};

class FakeCoherePipeline final : public CoherePipelineEngine {
  class Models final : public CohereModelSet {};

 public:
  explicit FakeCoherePipeline(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<CohereModelSet> loadModels(const std::filesystem::path& folder,
                                             CohereDecoderVariant variant) override {
    state_->record("cohere.loadModels " + folder.string() +
                   (variant == CohereDecoderVariant::v2 ? " v2" : " v1"));
    failIf(state_->cohere.failLoad, "cohere.loadModels");
    return std::make_shared<Models>();
  }
  CohereSegmentResult transcribeSegment(const std::vector<float>& samples, const CohereModelSet&,
                                        CohereLanguage language, int maxNewTokens,
                                        int noRepeatNgramSize, float) override {
    state_->record("cohere.transcribeSegment " + std::to_string(samples.size()) + " max=" +
                   std::to_string(maxNewTokens) + " ngram=" + std::to_string(noRepeatNgramSize));
    {
      const std::lock_guard lock(state_->mutex);
      if (maxNewTokens > 1) state_->coherePieces.push_back(samples.size());
      state_->cohereLanguages.push_back(language);
    }
    if (state_->cohere.decodeLatch && maxNewTokens > 1) state_->cohere.decodeLatch->wait();
    return state_->cohere.decode(samples.size());
  }
  int decoderPromptLength(CohereLanguage) const override { return state_->cohere.promptLength; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace

void FakeSpeechEngines::State::record(std::string call) {
  const std::lock_guard lock(mutex);
  calls.push_back(std::move(call));
}

FakeSpeechEngines::FakeSpeechEngines() : state_(std::make_shared<State>()) {}

SpeechEngines FakeSpeechEngines::engines() const {
  SpeechEngines engines;
  const auto state = state_;
  engines.makeWhisper = [state](const WhisperEngineSettings& settings) {
    state->record("whisper.make " + settings.modelFolder.string());
    {
      const std::lock_guard lock(state->mutex);
      state->whisperSettings.push_back(settings);
    }
    if (state->whisper.buildLatch) state->whisper.buildLatch->wait();
    failIf(state->whisper.failBuild, "whisper.make");
    return std::unique_ptr<WhisperEngine>(std::make_unique<FakeWhisperEngine>(state));
  };
  engines.parakeet = std::make_shared<FakeParakeetEngine>(state);
  engines.makeCoherePipeline = [state](const CohereMelConfig&) {
    return std::unique_ptr<CoherePipelineEngine>(std::make_unique<FakeCoherePipeline>(state));
  };
  engines.makeNemotron = [state](NemotronChunkSize size) {
    state->record("nemotron.make " + std::to_string(static_cast<std::int64_t>(size)));
    return std::unique_ptr<NemotronStreamingRecognizer>(
        std::make_unique<FakeStreamingRecognizer>("nemotron", state));
  };
  engines.makeUnified = [state](const UnifiedConfig& config, UnifiedEncoderPrecision precision) {
    state->record("unified.make " + config.variantName() +
                  " int8=" + std::to_string(precision == UnifiedEncoderPrecision::int8));
    return std::unique_ptr<UnifiedStreamingRecognizer>(
        std::make_unique<FakeStreamingRecognizer>("unified", state));
  };
  engines.downloadMultilingualVariant = [state](const std::string& language, int chunk,
                                                const EngineProgressHandler& progress) {
    state->record("multilingual.downloadVariant " + language + " " + std::to_string(chunk));
    if (state->streaming.loadLatch) state->streaming.loadLatch->wait();
    failIf(state->streaming.failing.contains("load"), "multilingual.load");
    if (progress) progress(1.0);
    return std::filesystem::path("/models/nemotron-multilingual");
  };
  engines.loadMultilingualModels = [state](const std::filesystem::path& folder) {
    state->record("multilingual.loadModels " + folder.string());
    return std::shared_ptr<const NemotronMultilingualModelSet>(
        std::make_shared<FakeMultilingualModels>());
  };
  engines.makeMultilingual = [state] {
    return std::unique_ptr<NemotronMultilingualRecognizer>(
        std::make_unique<FakeStreamingRecognizer>("multilingual", state));
  };
  return engines;
}

std::vector<std::string> FakeSpeechEngines::calls() const {
  const std::lock_guard lock(state_->mutex);
  return state_->calls;
}

std::vector<std::string> FakeSpeechEngines::callsStartingWith(const std::string& prefix) const {
  std::vector<std::string> matching;
  for (const std::string& call : calls()) {
    if (call.starts_with(prefix)) matching.push_back(call);
  }
  return matching;
}

void FakeSpeechEngines::clearCalls() {
  const std::lock_guard lock(state_->mutex);
  state_->calls.clear();
}

std::vector<WhisperDecodingOptions> FakeSpeechEngines::whisperOptions() const {
  const std::lock_guard lock(state_->mutex);
  return state_->whisperOptions;
}

std::vector<WhisperEngineSettings> FakeSpeechEngines::whisperSettings() const {
  const std::lock_guard lock(state_->mutex);
  return state_->whisperSettings;
}

std::vector<std::size_t> FakeSpeechEngines::coherePieces() const {
  const std::lock_guard lock(state_->mutex);
  return state_->coherePieces;
}

std::vector<CohereLanguage> FakeSpeechEngines::cohereLanguages() const {
  const std::lock_guard lock(state_->mutex);
  return state_->cohereLanguages;
}

}  // namespace sayl::testing
