#include "engine/diarization/sortformer/sortformer_state_updater.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "engine/diarization/sortformer/sortformer_error.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

std::string lengthShortfall(const char* what, std::int64_t needed, std::size_t available) {
  return std::string(what) + platform::text::integerText(needed) + " > " +
         platform::text::integerText(available);
}

std::size_t sizeOf(std::int64_t count) { return static_cast<std::size_t>(count); }

}  // namespace

SortformerStateUpdater::SortformerStateUpdater(SortformerConfig config)
    : logger_("SortformerStateUpdater"), config_(std::move(config)) {}

StreamingUpdateResult SortformerStateUpdater::streamingUpdate(SortformerStreamingState& state,
                                                              std::span<const float> chunk,
                                                              std::span<const float> preds,
                                                              std::int64_t leftContext,
                                                              std::int64_t rightContext) const {
  StreamingUpdateResult result;
  SortformerCompressionBuffers buffers;
  streamingUpdate(state, chunk, preds, leftContext, rightContext, result, buffers);
  return result;
}

void SortformerStateUpdater::streamingUpdate(SortformerStreamingState& state,
                                             std::span<const float> chunk,
                                             std::span<const float> preds, std::int64_t leftContext,
                                             std::int64_t rightContext,
                                             StreamingUpdateResult& result,
                                             SortformerCompressionBuffers& buffers) const {
  const std::int64_t n = config_.numSpeakers;
  const std::int64_t d = config_.preEncoderDims;
  const std::int64_t cached = state.spkcacheLength;
  const std::int64_t queued = state.fifoLength;
  const std::int64_t predCount = static_cast<std::int64_t>(preds.size());

  // The FIFO's activities are taken afresh from every prediction; the cache's are not.
  if (queued > 0) {
    const std::int64_t needed = n * (cached + queued);
    if (predCount < needed) {
      throw SortformerError(SortformerErrorKind::insufficientPredsLength,
                            lengthShortfall("Not enough predictions for FIFO in streaming update: ",
                                            needed, preds.size()));
    }
    if (!state.fifoPreds) state.fifoPreds.emplace();
    state.fifoPreds->assign(preds.begin() + n * cached, preds.begin() + needed);
  }

  const std::int64_t chunkFrames = static_cast<std::int64_t>(chunk.size()) / d;
  const std::int64_t core = chunkFrames - leftContext - rightContext;
  // A core that the contexts overrun would slice backwards: refuse it like a short chunk.
  if (core < 0 || static_cast<std::int64_t>(chunk.size()) < d * (leftContext + core)) {
    throw SortformerError(
        SortformerErrorKind::insufficientChunkLength,
        lengthShortfall("Not enough chunk embeddings for streaming update: ",
                        d * (leftContext + std::max<std::int64_t>(core, 0)), chunk.size()));
  }
  const std::int64_t before = cached + queued + leftContext;
  if (predCount < n * (before + core + rightContext)) {
    if (predCount < n * (before + core)) {
      throw SortformerError(
          SortformerErrorKind::insufficientPredsLength,
          lengthShortfall("Not enough predictions for chunk in streaming update: ",
                          n * (before + core), preds.size()));
    }
    throw SortformerError(
        SortformerErrorKind::insufficientPredsLength,
        lengthShortfall("Not enough predictions for tentative predictions in streaming update: ",
                        n * (before + core + rightContext), preds.size()));
  }

  result.numSpeakers = n;
  const auto confirmedBegin = preds.begin() + n * before;
  const auto confirmedEnd = confirmedBegin + n * core;
  result.confirmed.assign(confirmedBegin, confirmedEnd);
  result.tentative.assign(confirmedEnd, confirmedEnd + n * rightContext);

  state.fifo.insert(state.fifo.end(), chunk.begin() + d * leftContext,
                    chunk.begin() + d * (leftContext + core));
  state.fifoLength = queued + core;
  if (!state.fifoPreds) state.fifoPreds.emplace();
  state.fifoPreds->insert(state.fifoPreds->end(), confirmedBegin, confirmedEnd);

  if (state.fifoLength <= config_.fifoLen) return;

  const std::int64_t popped = std::min(
      state.fifoLength, std::max(config_.spkcacheUpdatePeriod, state.fifoLength - config_.fifoLen));
  std::vector<float>& fifoPreds = *state.fifoPreds;
  const std::int64_t poppedPredCount =
      std::min<std::int64_t>(popped * n, static_cast<std::int64_t>(fifoPreds.size()));

  for (std::int64_t frame = 0; frame < popped; ++frame) {
    float activity = 0.0f;
    for (std::int64_t s = 0; s < n; ++s) {
      const std::int64_t index = frame * n + s;
      if (index < static_cast<std::int64_t>(fifoPreds.size())) activity += fifoPreds[sizeOf(index)];
    }
    if (activity < config_.silenceThreshold) {
      const float k = static_cast<float>(state.silenceFrameCount);
      const float* embedding = state.fifo.data() + frame * d;
      for (std::int64_t i = 0; i < d; ++i) {
        float& mean = state.meanSilenceEmbedding[sizeOf(i)];
        mean = (mean * k + embedding[i]) / (k + 1.0f);
      }
      ++state.silenceFrameCount;
    }
  }

  state.spkcache.insert(state.spkcache.end(), state.fifo.begin(), state.fifo.begin() + popped * d);
  state.spkcacheLength += popped;
  const bool cacheOverflows = state.spkcacheLength > config_.spkcacheLen;
  if (state.spkcachePreds) {
    state.spkcachePreds->insert(state.spkcachePreds->end(), fifoPreds.begin(),
                                fifoPreds.begin() + poppedPredCount);
  } else if (cacheOverflows) {
    // The first overflow: the model's activities of the frames cached so far, then the popped.
    std::vector<float> cachePreds(preds.begin(), preds.begin() + n * cached);
    cachePreds.insert(cachePreds.end(), fifoPreds.begin(), fifoPreds.begin() + poppedPredCount);
    state.spkcachePreds = std::move(cachePreds);
  }
  state.fifo.erase(state.fifo.begin(), state.fifo.begin() + popped * d);
  fifoPreds.erase(fifoPreds.begin(), fifoPreds.begin() + poppedPredCount);
  state.fifoLength -= popped;

  if (cacheOverflows) compressSpkcache(state, buffers);
}

std::vector<float> SortformerStateUpdater::applySigmoid(std::span<const float> values) {
  std::vector<float> result(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) result[i] = 1.0f / (1.0f + std::exp(-values[i]));
  return result;
}

}  // namespace corvane
