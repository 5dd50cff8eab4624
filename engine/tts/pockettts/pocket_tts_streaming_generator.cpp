#include "engine/tts/pockettts/pocket_tts_streaming_generator.h"

#include <algorithm>

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_flow_step.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/pocket_tts_prefill.h"
#include "engine/tts/pockettts/pocket_tts_synthesizer_logger.h"
#include "platform/ml/ml_model.h"

namespace corvane::PocketTtsSynthesizer {

void StreamingGenerator::run(std::stop_token stop, PocketTtsFrameSink& sink) {
  const auto chunkCount = static_cast<std::int64_t>(chunks.size());
  const auto& logger = synthesizerLogger();
  for (std::int64_t chunkIndex = 0; chunkIndex < chunkCount; ++chunkIndex) {
    const auto& chunk = chunks[static_cast<std::size_t>(chunkIndex)];
    const auto prepared = prepareText(chunk.text, chunk.isMidSentence, language);
    const std::string chunkLabel = pocketTtsDecimal(chunkIndex + 1);
    // The spoken text is the user's: private in the log.
    const std::string quotedText = prepared.text + "'";
    logger.info("Stream chunk " + chunkLabel + "/" + pocketTtsDecimal(chunkCount) + ": '",
                AppLogger::Private{quotedText});

    std::vector<std::vector<float>> embeddings;
    if (!prepared.text.empty()) {
      embeddings = embedTextTokens(modelTokens(prepared.text, *constants.tokenizer), constants);
    }
    auto cache =
        prefillKVCache(voiceData, embeddings, constants.bosBeforeVoice,
                       {*condModel, condLayerKeys, condPrefillModel.get(),
                        condPrefillLayerKeys ? &*condPrefillLayerKeys : nullptr, useCondPrefill});
    const std::int64_t position = currentKVCachePosition(cache.positions);
    const std::int64_t room = PocketTtsConstants::kvCacheCapacity - position;
    const std::int64_t roomLeft = std::max<std::int64_t>(room, 0);
    const std::int64_t frameLimit = generationFrameLimit(chunk.text);
    const std::int64_t budget = std::min(roomLeft, frameLimit);

    auto sequence =
        flowlmLayerKeys.vCacheKeys ? makeLatentInput(constants.bosEmbedding) : makeNaNLatentInput();
    std::optional<std::int64_t> eosStep;
    const std::int64_t tail = prepared.framesAfterEos + PocketTtsConstants::eosExtraFrames;
    std::int64_t step = 0;
    for (; step < budget; ++step) {
      if (stop.stop_requested()) break;
      const auto result = runFlowLMStep(sequence, bosEmb, cache, *stepModel, flowlmLayerKeys);
      if (result.eosLogit > PocketTtsConstants::eosThreshold && !eosStep) {
        eosStep = step;
        logger.info("Stream chunk " + chunkLabel + " EOS at step " + pocketTtsDecimal(step));
      }
      if (eosStep && step >= *eosStep + tail) break;
      const auto latent = runFlowDecoder(*result.transformerOut, *flowModel, rng, temperature);
      auto samples = decodeMimiFrame(latent, mimiState, *mimiModel, mimiKeys.audioOutput,
                                     mimiKeys.stateMapping);
      sink.yield({std::move(samples), step, chunkIndex, chunkCount, std::nullopt});
      sequence = makeLatentInput(latent);
    }
    if (stop.stop_requested()) return;
    if (budget == roomLeft && (!eosStep || roomLeft < *eosStep + tail)) {
      throw PocketTTSError::processingFailed(
          "PocketTTS generation exhausted the KV cache before completing the text: "
          "conditioning ended at position " +
          pocketTtsDecimal(position) + ", capacity " +
          pocketTtsDecimal(PocketTtsConstants::kvCacheCapacity));
    }
    // The frame limit is a designed bound, but speech cut by it should leave a trace.
    if (!eosStep && step >= budget) {
      logger.warning("Stream chunk " + chunkLabel + " reached its limit of " +
                     pocketTtsDecimal(budget) + " frames before end of speech");
    }
  }
}

PocketTtsFrameStream makeFrameStream(std::unique_ptr<StreamingGenerator> generator) {
  return PocketTtsFrameStream(
      [generator = std::shared_ptr<StreamingGenerator>(std::move(generator))](
          std::stop_token stop, PocketTtsFrameSink& sink) { generator->run(stop, sink); });
}

}  // namespace corvane::PocketTtsSynthesizer
