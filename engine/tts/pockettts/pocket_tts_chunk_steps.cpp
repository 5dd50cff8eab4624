#include "engine/tts/pockettts/pocket_tts_chunk_steps.h"

#include <algorithm>
#include <optional>

#include "engine/foundation/app_logger.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_flow_step.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/pocket_tts_synthesizer_logger.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsSynthesizer {

// Split-cache models start from the BOS embedding; combined-cache ones from NaN, their "no
// previous frame".
KVCacheStepper::KVCacheStepper(Parts parts)
    : parts_(parts),
      sequence_(parts.flowlmLayerKeys.vCacheKeys ? makeLatentInput(parts.bosEmbedding)
                                                 : makeNaNLatentInput()) {}

float KVCacheStepper::step() {
  auto result = runFlowLMStep(sequence_, parts_.bosEmb, parts_.cache, parts_.stepModel,
                              parts_.flowlmLayerKeys);
  transformerOut_ = std::move(result.transformerOut);
  return result.eosLogit;
}

std::vector<float> KVCacheStepper::latent() {
  auto latent = runFlowDecoder(*transformerOut_, parts_.flowModel, parts_.rng, parts_.temperature);
  sequence_ = makeLatentInput(latent);
  return latent;
}

bool runChunkSteps(std::stop_token stop, const ChunkSteps& steps, ChunkStepper& stepper,
                   ChunkDecoder decoder,
                   const std::function<void(std::vector<float>, std::int64_t)>& emit) {
  const auto& logger = steps.logger != nullptr ? *steps.logger : synthesizerLogger();
  const std::int64_t room = PocketTtsConstants::kvCacheCapacity - steps.position;
  const std::int64_t roomLeft = std::max<std::int64_t>(room, 0);
  const std::int64_t budget = std::min(roomLeft, steps.frameLimit);
  const std::int64_t tail = steps.framesAfterEos + PocketTtsConstants::eosExtraFrames;
  std::optional<std::int64_t> eosStep;
  std::int64_t step = 0;
  for (; step < budget; ++step) {
    if (stop.stop_requested()) return false;
    const float eosLogit = stepper.step();
    if (eosLogit > PocketTtsConstants::eosThreshold && !eosStep) {
      eosStep = step;
      logger.info(steps.label + " EOS at step " + platform::text::integerText(step));
    }
    if (eosStep && step >= *eosStep + tail) break;
    const auto latent = stepper.latent();
    emit(decodeMimiFrame(latent, decoder.state, decoder.model, decoder.keys.audioOutput,
                         decoder.keys.stateMapping),
         step);
  }
  if (stop.stop_requested()) return false;
  if (budget == roomLeft && (!eosStep || roomLeft < *eosStep + tail)) {
    throw PocketTTSError::processingFailed(
        "PocketTTS generation exhausted the KV cache before completing the text: "
        "conditioning ended at position " +
        platform::text::integerText(steps.position) + ", capacity " +
        platform::text::integerText(PocketTtsConstants::kvCacheCapacity));
  }
  // The frame limit is a designed bound, but speech cut by it should leave a trace.
  if (!eosStep && step >= budget) {
    logger.warning(steps.label + " reached its limit of " + platform::text::integerText(budget) +
                   " frames before end of speech");
  }
  return true;
}

}  // namespace corvane::PocketTtsSynthesizer
