#include "engine/tts/pockettts/pocket_tts_session.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/foundation/app_logger.h"
#include "engine/tts/pockettts/pocket_tts_chunk_steps.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "engine/tts/pockettts/pocket_tts_prefill.h"
#include "engine/tts/pockettts/pocket_tts_session_logger.h"
#include "engine/tts/pockettts/pocket_tts_text_chunking.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

std::string_view trimmedText(std::string_view text) {
  constexpr std::string_view whitespace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(whitespace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

// Closes the text channel however the loop ends, so later texts are dropped.
struct ClosesTexts {
  PocketTtsTextChannel& texts;
  ~ClosesTexts() { texts.close(); }
};

}  // namespace

const AppLogger& sessionLogger() {
  static const AppLogger logger("PocketTtsSession");
  return logger;
}

PocketTtsSession::PocketTtsSession(Setup setup) : setup_(std::move(setup)) {}

PocketTtsSession::~PocketTtsSession() { cancel(); }

void PocketTtsSession::start() {
  frames_.emplace([this](std::stop_token stop, PocketTtsFrameSink& sink) {
    const ClosesTexts closes{texts_};
    runGenerationLoop(stop, sink);
  });
}

void PocketTtsSession::enqueue(std::string text) { texts_.send(std::move(text)); }

void PocketTtsSession::finish() { texts_.close(); }

void PocketTtsSession::cancel() {
  texts_.close();
  if (frames_) frames_->cancelAndWait();
}

PocketTtsFrameStream& PocketTtsSession::frames() { return *frames_; }

void PocketTtsSession::runGenerationLoop(std::stop_token stop, PocketTtsFrameSink& sink) {
  const auto& logger = sessionLogger();
  std::int64_t utteranceIndex = 0;
  while (auto received = texts_.receive(stop)) {
    const std::string text(trimmedText(*received));
    if (text.empty()) continue;
    const auto chunks = PocketTtsSynthesizer::splitIntoChunks(
        text, *setup_.constants->tokenizer, setup_.maxTokensPerChunk,
        std::min<std::int64_t>(setup_.maxTokensPerChunk, PocketTtsConstants::maxChunkTokens),
        setup_.voiceCachePosition, setup_.language);
    const auto chunkCount = static_cast<std::int64_t>(chunks.size());
    // The spoken text is the user's: private in the log.
    logger.info("Session enqueued " + platform::text::integerText(chunkCount) + " chunk(s): '",
                AppLogger::Private{text + "'"});
    for (std::int64_t chunkIndex = 0; chunkIndex < chunkCount; ++chunkIndex) {
      if (stop.stop_requested()) return;
      const auto& chunk = chunks[static_cast<std::size_t>(chunkIndex)];
      generateChunk(stop, sink, chunk.text, chunk.isMidSentence, chunkIndex, chunkCount,
                    utteranceIndex);
    }
    ++utteranceIndex;
  }
}

void PocketTtsSession::generateChunk(std::stop_token stop, PocketTtsFrameSink& sink,
                                     const std::string& text, bool isMidSentence,
                                     std::int64_t chunkIndex, std::int64_t chunkCount,
                                     std::int64_t utteranceIndex) {
  using namespace PocketTtsSynthesizer;
  if (setup_.stateModels) {
    generateChunkWithState(stop, sink, text, isMidSentence, chunkIndex, chunkCount, utteranceIndex);
    return;
  }
  if (!setup_.condModel || !setup_.stepModel || !setup_.flowModel || !setup_.condLayerKeys ||
      !setup_.flowlmLayerKeys || !setup_.voiceKVSnapshot) {
    throw PocketTTSError::processingFailed("PocketTTS session misconfigured: IO models missing");
  }
  const auto& constants = *setup_.constants;
  const auto prepared = prepareText(text, isMidSentence, setup_.language);
  const std::string label = "Session chunk " + platform::text::integerText(chunkIndex);
  sessionLogger().info(label + ": '", AppLogger::Private{prepared.text + "'"});

  std::vector<std::vector<float>> embeddings;
  if (!prepared.text.empty()) {
    embeddings = embedTextTokens(modelTokens(prepared.text, *constants.tokenizer), constants);
  }
  // Predictions replace the cache's arrays rather than write into them, so the voice's own
  // arrays stay as they are for the next chunk.
  KVCacheState cache = *setup_.voiceKVSnapshot;
  const auto* prefillModel =
      setup_.condPrefillModel ? setup_.condPrefillModel.get() : setup_.condModel.get();
  conditionOnText(embeddings, cache,
                  {*setup_.condModel, *setup_.condLayerKeys, prefillModel,
                   setup_.condPrefillLayerKeys ? &*setup_.condPrefillLayerKeys : nullptr,
                   setup_.useCondPrefill});
  const std::int64_t position = currentKVCachePosition(cache.positions);

  KVCacheStepper stepper({constants.bosEmbedding, setup_.bosEmb, cache, *setup_.stepModel,
                          *setup_.flowlmLayerKeys, *setup_.flowModel, setup_.rng,
                          setup_.temperature});
  runChunkSteps(
      stop,
      {position, generationFrameLimit(text), prepared.framesAfterEos, label, &sessionLogger()},
      stepper, {setup_.mimiState, *setup_.mimiModel, setup_.mimiKeys},
      [&](std::vector<float> samples, std::int64_t step) {
        sink.yield({std::move(samples), step, chunkIndex, chunkCount, utteranceIndex});
      });
}

}  // namespace corvane
