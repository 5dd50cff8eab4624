#include "whisper/shell/larkspur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/audio/testing/fake_audio_system.h"
#include "platform/audio/testing/tone_file.h"
#include "platform/clock/virtual_clock.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/event_wait.h"
#include "platform/testing/temporary_folder.h"
#include "whisper/core/model_utilities.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/shell/audio_stream_transcriber.h"
#include "whisper/shell/live_audio_processor.h"

namespace larkspur_test {
namespace {

namespace fs = std::filesystem;
using ferrowind::ModelState;
using larkspur::Larkspur;
using larkspur::LarkspurConfig;
namespace ModelUtilities = ferrowind::ModelUtilities;
using LogLevel = ferrowind::Logging::LogLevel;

const fs::path modelsFolder = LARKSPUR_WHISPER_TEST_MODELS;
const fs::path tokenizerFiles = LARKSPUR_WHISPER_TEST_TOKENIZER;

std::vector<float> toneThenSilence(double toneSeconds, double silenceSeconds) {
  std::vector<float> samples(static_cast<std::size_t>((toneSeconds + silenceSeconds) * 16000));
  for (std::size_t i = 0; i < static_cast<std::size_t>(toneSeconds * 16000); ++i) {
    samples[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / 16000));
  }
  return samples;
}

// The tiny models' vocabulary matches no published size, so they read as "base".
fs::path tokenizerBaseWithCopy(const platform::testing::TemporaryFolder& folder) {
  const fs::path repoFolder = folder / "models/openai/whisper-base";
  fs::create_directories(repoFolder);
  fs::copy(tokenizerFiles, repoFolder,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return folder.path();
}

class LarkspurTest : public ::testing::Test {
 protected:
  LarkspurTest() {
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    corvane::ModelRegistry::setRepoIdOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
  }
  ~LarkspurTest() override { ferrowind::Logging::shared().setLogLevel(LogLevel::none); }

  LarkspurConfig folderConfig() const {
    LarkspurConfig config;
    config.modelFolder = modelsFolder;
    config.tokenizerFolder = tokenizerBaseWithCopy(tokenizers);
    config.computeOptions = larkspur::ModelComputeOptions{};
    config.download = false;
    return config;
  }

  platform::net::testing::TestHub hub;
  platform::testing::TemporaryFolder tokenizers;
};

TEST_F(LarkspurTest, AFacadeBuiltFromAFolderLoadsAndTranscribes) {
  Larkspur engine(folderConfig());
  EXPECT_EQ(engine.modelState(), ModelState::loaded);
  EXPECT_EQ(engine.modelFolder(), modelsFolder);
  ASSERT_NE(engine.tokenizer(), nullptr);
  EXPECT_EQ(engine.modelVariant(), larkspur::ModelVariant::base);
  EXPECT_EQ(ferrowind::Logging::shared().logLevel(), LogLevel::info);
  EXPECT_GT(engine.currentTimings().modelLoading, 0);

  const auto results = engine.transcribeSamples(toneThenSilence(3, 1), larkspur::DecodingOptions{});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->text(), "hello world");
  EXPECT_EQ(results[0]->language(), "en");
}

TEST_F(LarkspurTest, AFileIsLoadedConvertedAndTranscribed) {
  platform::testing::TemporaryFolder folder;
  const fs::path file = platform::audio::testing::writeToneFile(folder / "tone.wav");
  Larkspur engine(folderConfig());
  std::vector<larkspur::TranscriptionState> states;
  engine.setTranscriptionStateCallback(
      [&](larkspur::TranscriptionState state) { states.push_back(state); });
  std::vector<std::string> lines;
  ferrowind::Logging::shared().setLoggingCallback(
      [&](const std::string& line) { lines.push_back(line); });
  ferrowind::Logging::shared().setLogLevel(LogLevel::debug);
  larkspur::DecodingOptions options;
  options.verbose = true;
  const auto results = engine.transcribeFile(file, options);
  ferrowind::Logging::shared().setLoggingCallback(nullptr);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->text(), "hello world");
  EXPECT_EQ(states, (std::vector{larkspur::TranscriptionState::convertingAudio,
                                 larkspur::TranscriptionState::transcribing,
                                 larkspur::TranscriptionState::finished}));
  EXPECT_GT(engine.currentTimings().audioLoading, 0);
  // A verbose run reports the load's memory and the run's timings.
  const auto startingWith = [&](const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.starts_with(prefix); });
  };
  EXPECT_EQ(startingWith("Audio Loading and Convert - Memory usage: "), 1);
  EXPECT_EQ(startingWith("---- Transcription Timings ----\nAudio Load:"), 1);
}

TEST_F(LarkspurTest, LongAudioIsTranscribedInVoiceActivityChunksAtTheirPlaces) {
  Larkspur engine(folderConfig());
  larkspur::DecodingOptions options;
  options.chunkingStrategy = larkspur::ChunkingStrategy::vad;
  const auto results = engine.transcribeSamples(toneThenSilence(65, 0), options);
  ASSERT_EQ(results.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(results[i]->text(), "hello world") << i;
    ASSERT_EQ(results[i]->segments().size(), 1u) << i;
    EXPECT_FLOAT_EQ(results[i]->segments()[0].start, 30.0f * static_cast<float>(i));
    EXPECT_EQ(results[i]->segments()[0].seek, 480000 * static_cast<std::int64_t>(i));
    EXPECT_EQ(results[i]->seekTime(), 30.0f * static_cast<float>(i));
  }
}

TEST_F(LarkspurTest, TheConfigurationDecidesLoadingLoggingAndFolders) {
  struct Case {
    const char* name;
    bool folder;
    std::optional<bool> load;
    bool verbose;
    ModelState expected;
    LogLevel level;
  };
  const Case cases[] = {
      {"folder, load absent", true, std::nullopt, true, ModelState::loaded, LogLevel::info},
      {"no folder, load absent", false, std::nullopt, false, ModelState::unloaded, LogLevel::none},
      {"folder, load false", true, false, true, ModelState::unloaded, LogLevel::info},
  };
  for (const Case& c : cases) {
    LarkspurConfig config = folderConfig();
    if (!c.folder) config.modelFolder.reset();
    config.load = c.load;
    config.verbose = c.verbose;
    Larkspur engine(config);
    EXPECT_EQ(engine.modelState(), c.expected) << c.name;
    EXPECT_EQ(ferrowind::Logging::shared().logLevel(), c.level) << c.name;
  }

  LarkspurConfig config = folderConfig();
  config.load = false;
  config.tokenizerFolder.reset();
  config.downloadBase = "/somewhere/else";
  EXPECT_EQ(Larkspur(config).tokenizerFolder(), fs::path("/somewhere/else"));
}

TEST_F(LarkspurTest, LogitsFiltersGivenEvenEmptyReplaceTheDecodersOwn) {
  auto decoder = std::make_shared<larkspur::TextDecoder>();
  decoder->setLogitsFilters({nullptr});
  LarkspurConfig config = folderConfig();
  config.load = false;
  config.textDecoder = decoder;
  Larkspur untouched(config);
  EXPECT_EQ(decoder->logitsFilters().size(), 1u);
  config.logitsFilters.emplace();
  Larkspur replaced(config);
  EXPECT_TRUE(decoder->logitsFilters().empty());
}

TEST_F(LarkspurTest, AMissingModelIsNamedAndNothingIsLoaded) {
  platform::testing::TemporaryFolder folder;
  for (const char* name : {"MelSpectrogram.mlmodelc", "TextDecoder.mlmodelc"}) {
    fs::copy(modelsFolder / name, folder / name, fs::copy_options::recursive);
  }
  LarkspurConfig config = folderConfig();
  config.load = false;
  config.modelFolder = folder.path();
  Larkspur engine(config);
  try {
    engine.loadModels();
    FAIL() << "loaded without an encoder";
  } catch (const ferrowind::WhisperError& error) {
    EXPECT_EQ(error.kind(), ferrowind::WhisperErrorKind::modelsUnavailable);
    EXPECT_EQ(std::string(error.what()),
              "Model file not found at " + (folder / "AudioEncoder.mlmodelc").string());
  }
  EXPECT_EQ(engine.modelState(), ModelState::loading);
  auto* extractor = dynamic_cast<larkspur::FeatureExtractor*>(engine.featureExtractor().get());
  EXPECT_EQ(extractor->modelState(), ModelState::unloaded);

  engine.setModelFolder(std::nullopt);
  EXPECT_THROW(engine.loadModels(), ferrowind::WhisperError);
}

TEST_F(LarkspurTest, PrewarmThenLoadReportsEveryStateAndKeepsBothTimings) {
  LarkspurConfig config = folderConfig();
  config.load = false;
  Larkspur engine(config);
  std::vector<ModelState> states;
  engine.setModelStateCallback(
      [&](std::optional<ModelState>, ModelState state) { states.push_back(state); });
  engine.prewarmModels();
  engine.loadModels();
  engine.unloadModels();
  engine.loadModels();
  EXPECT_EQ(states, (std::vector<ModelState>{ModelState::prewarming, ModelState::prewarmed,
                                             ModelState::loading, ModelState::loaded,
                                             ModelState::unloading, ModelState::unloaded,
                                             ModelState::loading, ModelState::loaded}));
  const auto timings = engine.currentTimings();
  EXPECT_GT(timings.decoderSpecializationTime, 0);
  EXPECT_GT(timings.decoderLoadTime, 0);
  EXPECT_GE(timings.modelLoading, timings.prewarmLoadTime);
}

// A decoder of the caller's own: its sizes come from its own model, which the facade loads,
// and it borrows the engine's token loop for the tokens.
class CallersDecoder final : public larkspur::TextDecoding, public larkspur::WhisperMLModel {
 public:
  std::shared_ptr<const larkspur::WhisperTokenizer> tokenizer() const override {
    return tokenizer_;
  }
  void setTokenizer(std::shared_ptr<const larkspur::WhisperTokenizer> tokenizer) override {
    tokenizer_ = std::move(tokenizer);
  }
  std::shared_ptr<larkspur::WhisperMLModel> prefillData() const override { return prefill_; }
  void setPrefillData(std::shared_ptr<larkspur::WhisperMLModel> prefill) override {
    prefill_ = std::move(prefill);
  }
  bool isModelMultilingual() const override { return multilingual_; }
  void setIsModelMultilingual(bool multilingual) override { multilingual_ = multilingual; }
  const std::vector<std::shared_ptr<const larkspur::LogitsFiltering>>& logitsFilters()
      const override {
    return filters_;
  }
  void setLogitsFilters(
      std::vector<std::shared_ptr<const larkspur::LogitsFiltering>> filters) override {
    filters_ = std::move(filters);
  }
  bool supportsWordTimestamps() const override {
    return ModelUtilities::outputDimension(model(), "alignment_heads_weights", 0).has_value();
  }
  std::optional<std::int64_t> logitsSize() const override {
    return ModelUtilities::outputDimension(model(), "logits", 2);
  }
  std::optional<std::int64_t> kvCacheEmbedDim() const override {
    return ModelUtilities::inputDimension(model(), "key_cache", 1);
  }
  std::optional<std::int64_t> kvCacheMaxSequenceLength() const override {
    return ModelUtilities::inputDimension(model(), "key_cache", 3);
  }
  std::optional<std::int64_t> windowSize() const override {
    return ModelUtilities::inputDimension(model(), "encoder_output_embeds", 3);
  }
  std::optional<std::int64_t> embedSize() const override {
    return ModelUtilities::inputDimension(model(), "encoder_output_embeds", 1);
  }
  larkspur::TextDecoderPrediction predictLogits(
      const larkspur::MultiArray& inputIds, const larkspur::MultiArray& cacheLength,
      const larkspur::MultiArray& keyCache, const larkspur::MultiArray& valueCache,
      const larkspur::MultiArray& kvCacheUpdateMask, const larkspur::MultiArray& encoderOutput,
      const larkspur::MultiArray& decoderKeyPaddingMask, std::stop_token stop) override {
    return loop().predictLogits(inputIds, cacheLength, keyCache, valueCache, kvCacheUpdateMask,
                                encoderOutput, decoderKeyPaddingMask, stop);
  }
  larkspur::DecodingResult detectLanguage(const larkspur::MultiArray& encoderOutput,
                                          larkspur::DecodingInputs& inputs,
                                          larkspur::TokenSampling& sampler,
                                          const larkspur::DecodingOptions& options,
                                          float temperature, std::stop_token stop) override {
    return loop().detectLanguage(encoderOutput, inputs, sampler, options, temperature, stop);
  }
  larkspur::DecodingResult decodeText(const larkspur::MultiArray& encoderOutput,
                                      larkspur::DecodingInputs& inputs,
                                      larkspur::TokenSampling& sampler,
                                      const larkspur::DecodingOptions& options,
                                      const larkspur::TranscriptionCallback& callback,
                                      std::stop_token stop) override {
    return loop().decodeText(encoderOutput, inputs, sampler, options, callback, stop);
  }

 private:
  larkspur::TextDecoder& loop() {
    loop_.setModel(model());
    if (loop_.tokenizer() != tokenizer_) loop_.setTokenizer(tokenizer_);
    loop_.setIsModelMultilingual(multilingual_);
    loop_.setLogitsFilters(filters_);
    return loop_;
  }

  std::shared_ptr<const larkspur::WhisperTokenizer> tokenizer_;
  std::shared_ptr<larkspur::WhisperMLModel> prefill_;
  bool multilingual_ = false;
  std::vector<std::shared_ptr<const larkspur::LogitsFiltering>> filters_;
  larkspur::TextDecoder loop_;
};

TEST_F(LarkspurTest, ACallersOwnDecoderIsSizedAndGivenItsTokenizerByTheFacade) {
  auto decoder = std::make_shared<CallersDecoder>();
  LarkspurConfig config = folderConfig();
  config.textDecoder = decoder;
  Larkspur engine(config);
  EXPECT_EQ(engine.modelState(), ModelState::loaded);
  EXPECT_EQ(engine.modelVariant(), larkspur::ModelVariant::base);
  EXPECT_TRUE(decoder->isModelMultilingual());
  EXPECT_EQ(decoder->tokenizer(), engine.tokenizer());
  ASSERT_NE(engine.tokenizer(), nullptr);
  EXPECT_NE(decoder->prefillData(), nullptr);

  const auto results = engine.transcribeSamples(toneThenSilence(3, 1), larkspur::DecodingOptions{});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->text(), "hello world");
}

TEST_F(LarkspurTest, EachLoadDetectsTheModelsLanguageAbilityAgain) {
  Larkspur engine(folderConfig());
  auto* decoder = dynamic_cast<larkspur::TextDecoder*>(engine.textDecoder().get());
  ASSERT_TRUE(decoder->isModelMultilingual());
  // As an English-only model loaded before would have left it.
  decoder->setIsModelMultilingual(false);
  engine.loadModels();
  EXPECT_TRUE(decoder->isModelMultilingual());
}

TEST_F(LarkspurTest, BatchOutcomesKeepTheirOrderAndTheirOwnErrors) {
  Larkspur engine(folderConfig());
  larkspur::DecodingOptions options;
  options.concurrentWorkerCount = 2;
  larkspur::DecodingOptions broken = options;
  broken.temperature = -1;
  const auto outcomes = engine.transcribeWithOptions(
      {toneThenSilence(3, 1), toneThenSilence(0, 2), toneThenSilence(3, 1), toneThenSilence(2, 0)},
      {options, options, broken, options});
  ASSERT_EQ(outcomes.size(), 4u);
  for (std::size_t i : {0u, 1u, 3u}) {
    ASSERT_FALSE(outcomes[i].error) << i;
    ASSERT_EQ(outcomes[i].results.size(), 1u);
  }
  EXPECT_EQ(outcomes[0].results[0]->text(), "hello world");
  EXPECT_EQ(outcomes[1].results[0]->text(), "");
  EXPECT_TRUE(outcomes[2].error);
  EXPECT_EQ(outcomes[3].results[0]->text(), "hello world");
}

TEST_F(LarkspurTest, LanguageIsDetectedInAFilesFirstWindowAndInSamples) {
  Larkspur engine(folderConfig());
  const auto fromSamples = engine.detectLangauge(toneThenSilence(3, 1));
  EXPECT_EQ(fromSamples.language, "en");
  EXPECT_FALSE(fromSamples.langProbs.empty());
  for (const auto& [language, probability] : fromSamples.langProbs) {
    EXPECT_LE(probability, fromSamples.langProbs.at("en")) << language;
  }

  platform::testing::TemporaryFolder folder;
  const fs::path file = platform::audio::testing::writeToneFile(folder / "tone.wav");
  const auto fromFile = engine.detectLanguage(file);
  EXPECT_EQ(fromFile.language, "en");
  EXPECT_EQ(fromFile.langProbs, fromSamples.langProbs);

  try {
    engine.detectLanguage(folder / "missing.wav");
    ADD_FAILURE();
  } catch (const ferrowind::WhisperError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Resource path does not exist " + (folder / "missing.wav").string());
  }
}

TEST_F(LarkspurTest, AnEnglishOnlyModelRefusesLanguageDetection) {
  Larkspur engine(folderConfig());
  dynamic_cast<larkspur::TextDecoder*>(engine.textDecoder().get())->setIsModelMultilingual(false);
  try {
    engine.detectLangauge(toneThenSilence(3, 1));
    ADD_FAILURE();
  } catch (const ferrowind::WhisperError& error) {
    EXPECT_EQ(error.kind(), ferrowind::WhisperErrorKind::decodingFailed);
    EXPECT_EQ(std::string(error.what()), "Language detection not supported for this model");
  }
}

TEST_F(LarkspurTest, SegmentsFoundInChunksReachTheCallbackAtTheirPlaceInTheAudio) {
  Larkspur engine(folderConfig());
  std::mutex seen;
  std::vector<std::int64_t> seeks;
  engine.setSegmentDiscoveryCallback([&](const std::vector<larkspur::TranscriptionSegment>& found) {
    const std::lock_guard lock(seen);
    for (const auto& segment : found) seeks.push_back(segment.seek);
  });
  larkspur::DecodingOptions options;
  options.chunkingStrategy = larkspur::ChunkingStrategy::vad;
  engine.transcribeSamples(toneThenSilence(65, 0), options);
  std::sort(seeks.begin(), seeks.end());
  EXPECT_EQ(seeks, (std::vector<std::int64_t>{0, 480000, 960000}));
}

TEST_F(LarkspurTest, FilesThatDoNotLoadKeepTheirPlaceAmongTheTranscriptions) {
  Larkspur engine(folderConfig());
  std::vector<larkspur::TranscriptionState> states;
  engine.setTranscriptionStateCallback(
      [&](larkspur::TranscriptionState state) { states.push_back(state); });
  platform::testing::TemporaryFolder folder;
  const std::vector<fs::path> paths = {platform::audio::testing::writeToneFile(folder / "a.wav"),
                                       folder / "missing.wav",
                                       platform::audio::testing::writeToneFile(folder / "c.wav")};
  const auto outcomes = engine.transcribeFilesWithResults(paths, larkspur::DecodingOptions{});
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(states, (std::vector{larkspur::TranscriptionState::convertingAudio,
                                 larkspur::TranscriptionState::transcribing,
                                 larkspur::TranscriptionState::finished}));
  for (const std::size_t i : {0u, 2u}) {
    ASSERT_FALSE(outcomes[i].error) << i;
    ASSERT_EQ(outcomes[i].results.size(), 1u) << i;
    EXPECT_EQ(outcomes[i].results[0]->text(), "hello world") << i;
  }
  ASSERT_TRUE(outcomes[1].error);
  EXPECT_THROW(std::rethrow_exception(outcomes[1].error), ferrowind::WhisperError);
  const auto lists = engine.transcribeFiles(paths, larkspur::DecodingOptions{});
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_TRUE(lists[0] && lists[2]);
  EXPECT_FALSE(lists[1]);
  // The warm-up the application runs after building the engine.
  const auto warmUp =
      engine.transcribeArrays({std::vector<float>(16000, 0.0f)}, larkspur::DecodingOptions{});
  ASSERT_EQ(warmUp.size(), 1u);
  EXPECT_TRUE(warmUp[0]);
}

TEST_F(LarkspurTest, TheStreamTranscriberTranscribesWhatTheMicrophoneHears) {
  Larkspur engine(folderConfig());
  platform::audio::testing::FakeAudioSystem audio;
  const auto microphone = audio.addDevice({.uid = "usb", .name = "USB", .sampleRate = 16000});
  audio.setDefaultDevice(platform::audio::DeviceScope::input, microphone);
  const std::vector<float> speech = toneThenSilence(3, 1);
  audio.setSignal(microphone, [&](std::uint64_t frame, std::uint32_t) {
    return frame < speech.size() ? speech[frame] : 0.0f;
  });
  platform::clock::VirtualClock clock;
  std::mutex seen;
  std::condition_variable changed;
  larkspur::AudioStreamTranscriber::State latest;
  larkspur::AudioStreamTranscriber transcriber(
      engine.audioEncoder(), engine.featureExtractor(), engine.segmentSeeker(),
      engine.textDecoder(), engine.tokenizer(),
      std::make_shared<larkspur::LiveAudioProcessor>(audio), larkspur::DecodingOptions{}, 2, 0.3f,
      20, false,
      [&](const larkspur::AudioStreamTranscriber::State&,
          const larkspur::AudioStreamTranscriber::State& now) {
        {
          const std::lock_guard lock(seen);
          latest = now;
        }
        changed.notify_all();
      },
      clock);
  std::stop_source stop;
  std::thread loop([&] { transcriber.startStreamTranscription(stop.get_token()); });
  const auto waitUntil = [&](const std::function<bool()>& condition, std::string_view what) {
    std::unique_lock lock(seen);
    return platform::testing::awaitCondition(changed, lock, condition, what);
  };
  // The first pass finds no audio and waits on the clock.
  EXPECT_TRUE(waitUntil([&] { return latest.currentText == "Waiting for speech..."; },
                        "the first pass to find no audio"));
  EXPECT_TRUE(platform::testing::pollUntil([&] { return clock.pendingAlarmCount() > 0; },
                                           "the loop to wait on the clock"));
  audio.deliver(microphone, static_cast<std::uint32_t>(speech.size()));
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(
      waitUntil([&] { return !latest.unconfirmedSegments.empty(); }, "an unconfirmed segment"));
  transcriber.stopStreamTranscription();
  stop.request_stop();
  loop.join();
  const auto state = transcriber.state();
  EXPECT_FALSE(state.isRecording);
  ASSERT_EQ(state.unconfirmedSegments.size(), 1u);
  // Segment texts keep the window's special tokens around the words.
  EXPECT_NE(state.unconfirmedSegments[0].text.find("> hello world<"), std::string::npos)
      << state.unconfirmedSegments[0].text;
  EXPECT_TRUE(state.confirmedSegments.empty());
  EXPECT_EQ(state.lastBufferSize, static_cast<std::int64_t>(speech.size()));
}

// Answers each array with a result named after its first sample, reporting progress and one
// discovered segment on the way; the array whose first sample is 0 waits until the array 2 is
// done, and array 1 until array 0 is, so they finish in the order 2, 0, 1.
class ScriptedSamplesLarkspur : public Larkspur {
 public:
  explicit ScriptedSamplesLarkspur(const LarkspurConfig& config) : Larkspur(config) {}

  ResultList transcribeSamples(std::span<const float> audioArray,
                               const std::optional<larkspur::DecodingOptions>&,
                               const larkspur::TranscriptionCallback& callback,
                               const SegmentDiscoveryCallback& segmentCallback,
                               std::stop_token) override {
    const int name = static_cast<int>(audioArray[0]);
    if (name == 0) waitFor(2);
    if (name == 1) waitFor(0);
    if (callback) callback(larkspur::TranscriptionProgress{});
    larkspur::TranscriptionSegment segment;
    segment.seek = 5;
    if (segmentCallback) segmentCallback({segment});
    {
      const std::lock_guard lock(finishedMutex_);
      finished_.push_back(name);
    }
    finishedChanged_.notify_all();
    if (name < 0) throw ferrowind::WhisperError(ferrowind::WhisperErrorKind::decodingFailed, "no");
    if (name >= 100) return {};
    return {std::make_shared<larkspur::TranscriptionResult>(
        "array " + std::to_string(name), std::vector<larkspur::TranscriptionSegment>{}, "en",
        larkspur::TranscriptionTimings{})};
  }

  std::vector<int> finished() {
    const std::lock_guard lock(finishedMutex_);
    return finished_;
  }

 private:
  void waitFor(int name) {
    std::unique_lock lock(finishedMutex_);
    finishedChanged_.wait(lock, [&] {
      return std::find(finished_.begin(), finished_.end(), name) != finished_.end();
    });
  }

  std::mutex finishedMutex_;
  std::condition_variable finishedChanged_;
  std::vector<int> finished_;
};

class LarkspurBatchTest : public LarkspurTest {
 protected:
  LarkspurConfig unloadedConfig() const {
    LarkspurConfig config = folderConfig();
    config.load = false;
    return config;
  }

  static std::string failureOf(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& caught) {
      return caught.what();
    }
  }

  static std::vector<std::vector<float>> arraysNamed(std::initializer_list<float> names) {
    std::vector<std::vector<float>> arrays;
    for (const float name : names) arrays.push_back({name});
    return arrays;
  }
};

TEST_F(LarkspurBatchTest, OutcomesComeBackInInputOrderWithTheirPositionsAndOffsets) {
  ScriptedSamplesLarkspur engine(unloadedConfig());
  std::mutex seen;
  std::vector<std::int64_t> windowIds;
  std::vector<std::int64_t> seeks;
  engine.setSegmentDiscoveryCallback([&](const std::vector<larkspur::TranscriptionSegment>& found) {
    const std::lock_guard lock(seen);
    seeks.push_back(found.at(0).seek);
  });
  larkspur::DecodingOptions options;
  options.concurrentWorkerCount = 3;
  const auto outcomes = engine.transcribeWithOptions(
      arraysNamed({0, 1, 2, -1, 4}),
      std::vector<std::optional<larkspur::DecodingOptions>>(5, options),
      std::vector<std::int64_t>{1000, 2000, 3000, 4000, 5000},
      [&](const larkspur::TranscriptionProgress& progress) -> std::optional<bool> {
        const std::lock_guard lock(seen);
        windowIds.push_back(progress.windowId);
        return std::nullopt;
      });
  ASSERT_EQ(outcomes.size(), 5u);
  for (const std::size_t i : {0u, 1u, 2u, 4u}) {
    ASSERT_FALSE(outcomes[i].error) << i;
    EXPECT_EQ(outcomes[i].results.at(0)->text(), "array " + std::to_string(i));
  }
  EXPECT_EQ(failureOf(outcomes[3].error), "no");
  const auto finished = engine.finished();
  EXPECT_LT(std::find(finished.begin(), finished.end(), 2),
            std::find(finished.begin(), finished.end(), 0));
  std::sort(windowIds.begin(), windowIds.end());
  EXPECT_EQ(windowIds, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  std::sort(seeks.begin(), seeks.end());
  EXPECT_EQ(seeks, (std::vector<std::int64_t>{1005, 2005, 3005, 4005, 5005}));
}

TEST_F(LarkspurBatchTest, ListsOfAnotherLengthGiveOneFailure) {
  ScriptedSamplesLarkspur engine(unloadedConfig());
  struct Case {
    std::size_t options;
    std::optional<std::vector<std::int64_t>> seekOffsets;
    const char* failure;
  };
  const Case cases[] = {
      {2, std::nullopt, "The number of audio arrays and decoding options must be balanced."},
      {3, std::vector<std::int64_t>{0, 0},
       "The number of audio arrays and seek offset indexes must be balanced."},
  };
  for (const Case& c : cases) {
    const auto outcomes = engine.transcribeWithOptions(
        arraysNamed({2, 3, 4}), std::vector<std::optional<larkspur::DecodingOptions>>(c.options),
        c.seekOffsets);
    ASSERT_EQ(outcomes.size(), 1u) << c.failure;
    EXPECT_EQ(failureOf(outcomes[0].error), c.failure);
  }
  EXPECT_TRUE(engine.transcribeWithOptions({}, {}).empty());
  EXPECT_TRUE(engine.finished().empty());
}

TEST_F(LarkspurBatchTest, FirstResultShortcutsAnswerNothingForAnEmptyList) {
  ScriptedSamplesLarkspur engine(unloadedConfig());
  const std::vector<float> named4 = {4};
  const std::vector<float> named100 = {100};
  ASSERT_NE(engine.transcribeSamplesFirstResult(named4, std::nullopt), nullptr);
  EXPECT_EQ(engine.transcribeSamplesFirstResult(named4, std::nullopt)->text(), "array 4");
  EXPECT_EQ(engine.transcribeSamplesFirstResult(named100, std::nullopt), nullptr);
}

class LarkspurDownloadTest : public LarkspurTest {
 protected:
  static constexpr const char* repo = "ferrowindinc/larkspur-coreml";

  void addModel(const std::string& folder) {
    hub.addFile(repo, "main", folder + "/TextDecoder.mlmodelc/model.onnx", "decoder of " + folder);
  }

  fs::path download(const std::string& variant) {
    return Larkspur::download(variant, base.path(), false, repo, std::nullopt, hub.baseURL());
  }

  std::string failureOf(const std::string& variant) {
    try {
      download(variant);
    } catch (const ferrowind::WhisperError& error) {
      return error.what();
    }
    return "";
  }

  platform::testing::TemporaryFolder base;
};

TEST_F(LarkspurDownloadTest, TheOneMatchingTopFolderIsFetched) {
  addModel("openai_whisper-tiny.en");
  addModel("openai_whisper-base");
  const fs::path folder = download("tiny.en");
  EXPECT_EQ(folder, base / "models" / repo / "openai_whisper-tiny.en");
  EXPECT_TRUE(fs::exists(folder / "TextDecoder.mlmodelc/model.onnx"));
  EXPECT_FALSE(fs::exists(base / "models" / repo / "openai_whisper-base"));
}

TEST_F(LarkspurDownloadTest, SeveralFoldersAreNarrowedToTheOpenOne) {
  addModel("openai_whisper-small");
  addModel("distil-whisper_distil-small");
  EXPECT_EQ(download("small"), base / "models" / repo / "openai_whisper-small");
}

TEST_F(LarkspurDownloadTest, NoneOrSeveralAfterBothSearchesFail) {
  addModel("openai_whisper-large-v3");
  addModel("openai_whisper-large-v3_turbo");
  EXPECT_EQ(failureOf("medium"),
            "No models found matching \"*openai*medium/*\" in " + std::string(repo) + " (model)");
  EXPECT_EQ(failureOf("large-v3*"), "Multiple models found matching \"*openai*large-v3*/*\" in " +
                                        std::string(repo) + " (model)");
}

TEST_F(LarkspurDownloadTest, AFacadeWithOnlyAModelNameDownloadsButDoesNotLoad) {
  addModel("openai_whisper-tiny");
  LarkspurConfig config;
  config.model = "tiny";
  config.downloadBase = base.path();
  config.modelEndpoint = hub.baseURL();
  Larkspur engine(config);
  EXPECT_EQ(engine.modelFolder(), base / "models" / repo / "openai_whisper-tiny");
  EXPECT_EQ(engine.modelState(), ModelState::unloaded);

  config.model = "medium";
  try {
    Larkspur failing(config);
    FAIL() << "built without a model";
  } catch (const ferrowind::WhisperError& error) {
    EXPECT_EQ(
        std::string(error.what())
            .rfind("Model not found. Please check the model or repo name and try again.\nError: ",
                   0),
        0u);
  }
}

}  // namespace
}  // namespace larkspur_test
