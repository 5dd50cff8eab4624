#include "engine/tts/pockettts/pocket_tts_streaming_generator.h"

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "engine/tts/pockettts/pocket_tts_chunk_steps.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/pocket_tts_prefill.h"
#include "engine/tts/pockettts/pocket_tts_synthesizer_logger.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsSynthesizer {

void StreamingGenerator::run(std::stop_token stop, PocketTtsFrameSink& sink) {
  const auto chunkCount = static_cast<std::int64_t>(chunks.size());
  const auto& logger = synthesizerLogger();
  for (std::int64_t chunkIndex = 0; chunkIndex < chunkCount; ++chunkIndex) {
    const auto& chunk = chunks[static_cast<std::size_t>(chunkIndex)];
    const auto prepared = prepareText(chunk.text, chunk.isMidSentence, language);
    const std::string chunkLabel = platform::text::integerText(chunkIndex + 1);
    // The spoken text is the user's: private in the log.
    const std::string quotedText = prepared.text + "'";
    logger.info(
        "Stream chunk " + chunkLabel + "/" + platform::text::integerText(chunkCount) + ": '",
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
    KVCacheStepper stepper({constants.bosEmbedding, bosEmb, cache, *stepModel, flowlmLayerKeys,
                            *flowModel, rng, temperature});
    const bool done = runChunkSteps(
        stop,
        {position, generationFrameLimit(chunk.text), prepared.framesAfterEos,
         "Stream chunk " + chunkLabel},
        stepper, {mimiState, *mimiModel, mimiKeys},
        [&](std::vector<float> samples, std::int64_t step) {
          sink.yield({std::move(samples), step, chunkIndex, chunkCount, std::nullopt});
        });
    if (!done) return;
  }
}

PocketTtsFrameStream makeFrameStream(std::unique_ptr<StreamingGenerator> generator) {
  return PocketTtsFrameStream(
      [generator = std::shared_ptr<StreamingGenerator>(std::move(generator))](
          std::stop_token stop, PocketTtsFrameSink& sink) { generator->run(stop, sink); });
}

}  // namespace corvane::PocketTtsSynthesizer
