// The session's state configuration: the cache lives in the stateful model's state, the voice is
// conditioned into it once, and every chunk restores that half-precision snapshot first.
#include <utility>

#include "engine/foundation/app_logger.h"
#include "engine/tts/pockettts/pocket_tts_chunk_steps.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_flow_step.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/pocket_tts_session.h"
#include "engine/tts/pockettts/pocket_tts_session_logger.h"
#include "engine/tts/pockettts/pocket_tts_text_chunking.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

// One generate call runs the language model and the flow decoder; the noise is drawn first.
class StateStepper : public PocketTtsSynthesizer::ChunkStepper {
 public:
  StateStepper(PocketTtsStateEngine& engine, SeededRNG& rng, float temperature,
               std::vector<float> firstInput)
      : engine_(engine), rng_(rng), temperature_(temperature), sequence_(std::move(firstInput)) {}

  float step() override {
    const auto noise = PocketTtsSynthesizer::flowNoise(rng_, temperature_);
    auto result = engine_.generate(sequence_, noise);
    latent_ = std::move(result.latent);
    return result.eosLogit;
  }

  std::vector<float> latent() override {
    sequence_ = latent_;
    return latent_;
  }

 private:
  PocketTtsStateEngine& engine_;
  SeededRNG& rng_;
  float temperature_;
  std::vector<float> sequence_;
  std::vector<float> latent_;
};

constexpr std::size_t stateConditioningWidth = PocketTtsConstants::conditioningDim;

}  // namespace

PocketTtsStateEngine& PocketTtsSession::stateEngine() {
  if (stateEngine_) return *stateEngine_;
  if (!setup_.stateModels) {
    throw PocketTTSError::processingFailed("PocketTTS state session missing multifunction models");
  }
  stateEngine_ =
      std::make_unique<PocketTtsStateEngine>(*setup_.stateModels, layerCount(setup_.language));
  return *stateEngine_;
}

const PocketTtsStateEngine::Fp16Snapshot& PocketTtsSession::stateVoiceSnapshot(
    PocketTtsStateEngine& engine) {
  if (stateVoiceSnapshot_) return *stateVoiceSnapshot_;
  if (!setup_.stateVoiceData) {
    throw PocketTTSError::processingFailed("PocketTTS state session missing voice data");
  }
  const auto& voice = *setup_.stateVoiceData;
  PocketTtsStateEngine::Fp16Snapshot snapshot;
  if (voice.cacheSnapshot) {
    snapshot = PocketTtsStateEngine::makeFp16Snapshot(
        voice.cacheSnapshot->layers, voice.cacheSnapshot->cacheSeqLen, layerCount(setup_.language));
  } else if (voice.promptLength < 1) {
    engine.reset();
    snapshot = engine.snapshot();
  } else {
    const auto& bosBeforeVoice = setup_.constants->bosBeforeVoice;
    if (!bosBeforeVoice) {
      throw PocketTTSError::processingFailed(
          "PocketTTS cloned-voice prefill requires bos_before_voice constant. Re-download the "
          "language pack (Corvane #592 fix).");
    }
    if (bosBeforeVoice->size() != stateConditioningWidth) {
      throw PocketTTSError::processingFailed(
          "bos_before_voice has " +
          platform::text::integerText(static_cast<std::int64_t>(bosBeforeVoice->size())) +
          " floats, expected " + platform::text::integerText(PocketTtsConstants::conditioningDim));
    }
    const auto promptValues = static_cast<std::size_t>(voice.promptLength) * stateConditioningWidth;
    // A prompt shorter than its length claims would condition on zeros instead of the voice.
    if (voice.audioPrompt.size() < promptValues) {
      throw PocketTTSError::processingFailed(
          "voice prompt holds " +
          platform::text::integerText(static_cast<std::int64_t>(voice.audioPrompt.size())) +
          " values, expected " +
          platform::text::integerText(static_cast<std::int64_t>(promptValues)));
    }
    std::vector<float> conditioning;
    conditioning.reserve(stateConditioningWidth + promptValues);
    conditioning.insert(conditioning.end(), bosBeforeVoice->begin(), bosBeforeVoice->end());
    conditioning.insert(conditioning.end(), voice.audioPrompt.begin(),
                        voice.audioPrompt.begin() + static_cast<std::ptrdiff_t>(promptValues));
    engine.reset();
    engine.prefill(conditioning, voice.promptLength + 1);
    snapshot = engine.snapshot();
  }
  stateVoiceSnapshot_ = std::move(snapshot);
  sessionLogger().info(
      "Session state voice snapshot ready at position " +
      platform::text::integerText(static_cast<std::int64_t>(stateVoiceSnapshot_->position)));
  return *stateVoiceSnapshot_;
}

void PocketTtsSession::generateChunkWithState(std::stop_token stop, PocketTtsFrameSink& sink,
                                              const std::string& text, bool isMidSentence,
                                              std::int64_t chunkIndex, std::int64_t chunkCount,
                                              std::int64_t utteranceIndex) {
  using namespace PocketTtsSynthesizer;
  auto& engine = stateEngine();
  const auto& snapshot = stateVoiceSnapshot(engine);
  const auto& constants = *setup_.constants;
  const auto prepared = prepareText(text, isMidSentence, setup_.language);
  const std::string label = "Session chunk " + platform::text::integerText(chunkIndex) + " (state)";
  sessionLogger().info(label + ": '", AppLogger::Private{prepared.text + "'"});

  std::vector<float> embeddings;
  std::int64_t tokenCount = 0;
  if (!prepared.text.empty()) {
    const auto rows = embedTextTokens(modelTokens(prepared.text, *constants.tokenizer), constants);
    tokenCount = static_cast<std::int64_t>(rows.size());
    embeddings.reserve(rows.size() * stateConditioningWidth);
    for (const auto& row : rows) embeddings.insert(embeddings.end(), row.begin(), row.end());
  }
  engine.restore(snapshot);
  engine.prefill(embeddings, tokenCount);
  const auto position = static_cast<std::int64_t>(engine.position());
  sessionLogger().info("State KV prefilled to position " + platform::text::integerText(position));

  StateStepper stepper(engine, setup_.rng, setup_.temperature, constants.bosEmbedding);
  runChunkSteps(
      stop,
      {position, generationFrameLimit(text), prepared.framesAfterEos, label, &sessionLogger()},
      stepper, {setup_.mimiState, *setup_.mimiModel, setup_.mimiKeys},
      [&](std::vector<float> samples, std::int64_t step) {
        sink.yield({std::move(samples), step, chunkIndex, chunkCount, utteranceIndex});
      });
}

}  // namespace corvane
