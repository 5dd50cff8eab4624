#include "tools/engine/say/say_engines.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/models/model_names.h"
#include "engine/tts/chatterbox/chatterbox_constants.h"
#include "engine/tts/chatterbox/chatterbox_manager.h"
#include "engine/tts/chatterbox/chatterbox_nano_constants.h"
#include "engine/tts/chatterbox/chatterbox_nano_manager.h"
#include "engine/tts/inflect/inflect_constants.h"
#include "engine/tts/inflect/inflect_manager.h"
#include "engine/tts/inflect/inflect_variant.h"
#include "engine/tts/luxtts/luxtts_constants.h"
#include "engine/tts/luxtts/luxtts_manager.h"
#include "engine/tts/neutts/neutts_constants.h"
#include "engine/tts/neutts/neutts_manager.h"
#include "engine/tts/paradee/paradee_manager.h"
#include "engine/tts/paradee/paradee_variant.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_manager.h"
#include "engine/tts/styletts2/styletts2_constants.h"
#include "engine/tts/styletts2/styletts2_manager.h"
#include "engine/tts/supertonic3/supertonic3_config.h"
#include "engine/tts/supertonic3/supertonic3_constants.h"
#include "engine/tts/supertonic3/supertonic3_manager.h"
#include "engine/tts/supertonic3/supertonic3_resource_downloader.h"
#include "engine/tts/supertonic3/supertonic3_voice_style.h"
#include "platform/ml/ml_compute_units.h"

namespace {

using namespace corvane;
using platform::ml::MLComputeUnits;

// Every model runs on the CPU on this platform, so the tool says so.
constexpr MLComputeUnits kUnits = MLComputeUnits::cpuOnly;
// The tool's pause between Supertonic-3 chunks; the engine leaves the length to its caller.
constexpr float kSupertonic3Silence = 0.3F;

SaySpeech speakChatterbox(const SayOptions& options) {
  using namespace ChatterboxConstants;
  ChatterboxManager manager(options.models);
  return {manager
              .synthesize(options.text, options.language, options.seed, defaultCfgWeight,
                          defaultTemperature, defaultRepetitionPenalty, defaultMinP, defaultTopP)
              .samples,
          sampleRate};
}

SaySpeech speakChatterboxNano(const SayOptions& options) {
  using namespace ChatterboxNanoConstants;
  ChatterboxNanoManager manager(ChatterboxNanoOutputCapacity::standard, options.models);
  return {manager
              .synthesize(options.text, defaultTopK, options.seed, defaultTemperature, defaultTopP,
                          defaultRepetitionPenalty)
              .samples,
          sampleRate};
}

SaySpeech speakPocketTts(const SayOptions& options) {
  const auto language = options.language == "en" ? std::optional(PocketTtsLanguage::english)
                                                 : pocketTtsLanguageFromRawValue(options.language);
  if (!language) throw std::invalid_argument("unknown PocketTTS language " + options.language);
  const std::string voice = !options.voice || *options.voice == "default"
                                ? std::string(PocketTtsConstants::defaultVoice)
                                : *options.voice;
  PocketTtsManager manager(voice, *language, options.models, PocketTtsPrecision::fp16,
                           PocketTtsModelPlacement::gpu, PocketTtsComputeUnits::defaults(),
                           [seed = options.seed] { return seed; });
  manager.initialize();
  return {
      manager
          .synthesizeDetailed(options.text, std::nullopt, PocketTtsConstants::defaultTemperature,
                              false, PocketTtsConstants::maxChunkTokens)
          .samples,
      PocketTtsConstants::sampleRate};
}

SaySpeech speakNeuTts(const SayOptions& options) {
  const std::string speaker = options.voice.value_or(std::string(NeuTtsConstants::defaultSpeaker));
  NeuTtsManager manager;
  auto audio =
      manager.synthesize(options.text, speaker, NeuTtsConstants::defaultEmotion,
                         NeuTtsConstants::temperature, NeuTtsConstants::topK, options.seed);
  return {std::move(audio.samples), audio.sampleRate};
}

SaySpeech speakInflect(const SayOptions& options) {
  const auto variant = inflectVariantFromRawValue(options.variant.value_or("micro"));
  if (!variant) throw std::invalid_argument("unknown Inflect variant " + *options.variant);
  InflectManager manager(*variant, options.models, kUnits, InflectConstants::defaultNoiseScale,
                         InflectConstants::defaultSpeed);
  manager.initialize();
  return {manager.synthesize(options.text, options.seed), InflectManager::sampleRate};
}

SaySpeech speakParadee(const SayOptions& options) {
  const auto variant = ParadeeVariants::fromRawValue(options.variant.value_or("int8"));
  if (!variant) throw std::invalid_argument("unknown Paradee variant " + *options.variant);
  ParadeeManager manager(*variant, options.models, kUnits);
  manager.initialize();
  return {manager.synthesize(options.text, options.speed, options.seed),
          ParadeeManager::sampleRate()};
}

SaySpeech speakLuxTts(const SayOptions& options) {
  LuxTtsManager manager(options.models,
                        options.variant.value_or(ModelNames::LuxTts::defaultBackend()));
  manager.initialize();
  auto result =
      manager.synthesize(options.text, *options.reference, *options.referenceText, options.speed,
                         options.seed, LuxTtsConstants::spuriousPauseRetries);
  return {std::move(result.samples), static_cast<int>(result.sampleRate)};
}

SaySpeech speakStyleTts2(const SayOptions& options) {
  StyleTTS2Manager manager(options.models, kUnits);
  manager.initialize();
  return {manager.synthesize(options.text, *options.reference, options.seed),
          StyleTTS2Constants::sampleRate};
}

// "fp16", "dyn-int8", "ane-int4" ...: the options' variant identifiers.
Supertonic3VectorEstimator supertonic3Estimator(const std::optional<std::string>& name) {
  if (!name) return Supertonic3VectorEstimator::defaultOption();
  if (*name == "fp16") return Supertonic3VectorEstimator::fp16Dynamic();
  for (const Supertonic3Quantization quantization : Supertonic3Quantizations::allCases()) {
    for (const auto& option : {Supertonic3VectorEstimator::dynamic(quantization),
                               Supertonic3VectorEstimator::aneBucketed(quantization)}) {
      if (option.variantIdentifier() == *name) return option;
    }
  }
  throw std::invalid_argument("unknown Supertonic-3 variant " + *name);
}

SaySpeech speakSupertonic3(const SayOptions& options) {
  const auto voice = Supertonic3Voices::fromName(options.voice.value_or(
      std::string(Supertonic3Voices::rawValue(Supertonic3Voices::defaultVoice))));
  if (!voice) throw std::invalid_argument("unknown Supertonic-3 voice " + *options.voice);
  Supertonic3Manager manager(options.models, kUnits, supertonic3Estimator(options.variant));
  manager.initialize();
  const auto style = Supertonic3ResourceDownloader::loadVoiceStyle(*voice, options.models);
  return {manager
              .synthesize(options.text, options.language, style, Supertonic3Constants::defaultSteps,
                          options.speed, kSupertonic3Silence)
              .samples,
          manager.sampleRate()};
}

}  // namespace

SaySpeech speakWithEngine(const SayOptions& options) {
  static const std::map<std::string_view, std::function<SaySpeech(const SayOptions&)>> engines{
      {"chatterbox", speakChatterbox},  {"chatterbox-nano", speakChatterboxNano},
      {"pockettts", speakPocketTts},    {"neutts", speakNeuTts},
      {"inflect", speakInflect},        {"paradee", speakParadee},
      {"luxtts", speakLuxTts},          {"styletts2", speakStyleTts2},
      {"supertonic3", speakSupertonic3}};
  const auto found = engines.find(options.engine);
  if (found == engines.end()) throw std::invalid_argument("unknown engine " + options.engine);
  return found->second(options);
}
