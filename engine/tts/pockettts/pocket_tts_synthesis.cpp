#include "engine/tts/pockettts/pocket_tts_synthesis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/audio_post_processor.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_loaded_models.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/pocket_tts_session.h"
#include "engine/tts/pockettts/pocket_tts_session_factory.h"
#include "engine/tts/pockettts/pocket_tts_streaming_generator.h"
#include "engine/tts/pockettts/pocket_tts_synthesizer_logger.h"
#include "engine/tts/pockettts/pocket_tts_text_chunking.h"
#include "platform/audio/wav_image.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsSynthesizer {

namespace {

// Seconds with two decimals, whatever the user's locale.
std::string twoDecimals(double seconds) {
  const auto hundredths = static_cast<std::int64_t>(std::llround(seconds * 100));
  const std::string fraction = platform::text::integerText(hundredths % 100);
  return platform::text::integerText(hundredths / 100) + "." + (fraction.size() < 2 ? "0" : "") +
         fraction;
}

// The stateful road speaks through a session: the whole text is its one utterance, and a reader
// that drops the stream cancels it.
PocketTtsFrameStream sessionStream(std::unique_ptr<PocketTtsSession> session,
                                   const std::string& text) {
  session->enqueue(text);
  session->finish();
  return PocketTtsFrameStream([session = std::shared_ptr<PocketTtsSession>(std::move(session))](
                                  std::stop_token stop, PocketTtsFrameSink& sink) {
    const std::stop_callback cancels(stop, [&session] { session->frames().cancel(); });
    while (auto frame = session->frames().next()) sink.yield(std::move(*frame));
  });
}

}  // namespace

void deEssSamples(std::vector<float>& samples) {
  AudioPostProcessor::process(samples, static_cast<float>(PocketTtsConstants::sampleRate), -3.0F,
                              false);
}

PocketTtsFrameStream synthesizeStreaming(const PocketTtsLoadedModels* store,
                                         const std::string& text,
                                         const PocketTtsVoiceData& voiceData,
                                         const SynthesisOptions& options,
                                         const PocketTtsSeedSource& seeds) {
  const auto& models = requireStore(store);
  // The spoken text is the user's: private in the log.
  synthesizerLogger().info("PocketTTS streaming synthesis with custom voice: '",
                           AppLogger::Private{text + "'"});
  const std::int64_t voicePosition = cachePositionAfterVoice(voiceData);
  const std::int64_t tokenLimit = chunkTokenLimit(options.maxTokensPerChunk, voicePosition);
  if (models.placement == PocketTtsModelPlacement::aneState) {
    return sessionStream(makeStateSession(store, voiceData, options.seed, tokenLimit,
                                          options.temperature, options.language, seeds),
                         text);
  }

  auto generator = std::make_unique<StreamingGenerator>();
  const auto& constants = requiredPart(models.constantsBundle, "PocketTTS constants not loaded");
  generator->chunks =
      splitIntoChunks(text, *constants->tokenizer, tokenLimit,
                      std::min<std::int64_t>(tokenLimit, PocketTtsConstants::maxChunkTokens),
                      voicePosition, options.language);
  generator->condModel = requiredPart(models.condStepModel, "PocketTTS cond_step model not loaded");
  const bool useCondPrefill = models.condPrefillModel && models.condPrefillLayerKeys;
  generator->stepModel =
      requiredPart(models.flowlmStepModel, "PocketTTS flowlm_step model not loaded");
  generator->flowModel =
      requiredPart(models.flowDecoderModel, "PocketTTS flow_decoder model not loaded");
  generator->mimiModel =
      requiredPart(models.mimiDecoderModel, "PocketTTS mimi_decoder model not loaded");
  generator->condLayerKeys =
      *requiredPart(models.condLayerKeys, "PocketTTS cond_step layer keys not discovered");
  generator->useCondPrefill = useCondPrefill;
  generator->condPrefillModel = useCondPrefill ? models.condPrefillModel : generator->condModel;
  generator->condPrefillLayerKeys = models.condPrefillLayerKeys;
  generator->flowlmLayerKeys =
      *requiredPart(models.flowlmLayerKeys, "PocketTTS flowlm_step layer keys not discovered");
  generator->mimiKeys =
      *requiredPart(models.mimiDecoderKeysCache, "PocketTTS mimi_decoder keys not discovered");
  const auto& folder =
      requiredPart(models.languageRootDirectory, "PocketTTS repository not loaded");

  generator->mimiState = loadMimiInitialState(*folder, generator->mimiKeys.stateShapes);
  generator->bosEmb = makeBosEmbeddingArray(constants->bosEmbedding);
  generator->rng = SeededRNG(options.seed ? *options.seed : seeds());
  generator->constants = *constants;
  generator->voiceData = voiceData;
  generator->temperature = options.temperature;
  generator->language = options.language;
  return makeFrameStream(std::move(generator));
}

SynthesisResult synthesize(const PocketTtsLoadedModels* store, const std::string& text,
                           const PocketTtsVoiceData& voiceData, const SynthesisOptions& options,
                           const PocketTtsSeedSource& seeds) {
  const auto& logger = synthesizerLogger();
  logger.info("PocketTTS synthesizing with custom voice: '", AppLogger::Private{text + "'"});
  const auto started = std::chrono::steady_clock::now();
  auto stream = synthesizeStreaming(store, text, voiceData, options, seeds);
  SynthesisResult result;
  while (auto frame = stream.next()) {
    result.samples.insert(result.samples.end(), frame->samples.begin(), frame->samples.end());
    ++result.frameCount;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  logger.info("Generated " + platform::text::integerText(result.frameCount) + " frames in " +
              twoDecimals(elapsed.count()) + "s");
  if (options.deEss) deEssSamples(result.samples);
  result.audio =
      platform::audio::pcm16WavImage(result.samples, PocketTtsConstants::sampleRate, true);
  logger.info(
      "Audio duration: " +
      twoDecimals(static_cast<double>(result.samples.size()) / PocketTtsConstants::sampleRate) +
      "s");
  return result;
}

}  // namespace corvane::PocketTtsSynthesizer
