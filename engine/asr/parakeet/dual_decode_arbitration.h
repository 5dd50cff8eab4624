#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/asr/parakeet/chunk_token.h"
#include "engine/foundation/asr_result.h"
#include "engine/foundation/language.h"

namespace corvane {

class AsrManager;
class ChunkProcessor;

// For the v3-family models without mel context, long audio may be cut into chunks in three ways:
// A (starts on quiet frames), B (the same with a short warm-up prefix before some starts) and C
// (a uniform grid). The first chunks after chunk 0 are decoded under all three, the transcripts
// are compared by token counts, mean confidence and agreement, and the rest of the audio is
// decoded with the layout that won. Every decode runs in turn on the calling recognizer.
class DualDecodeArbitration {
 public:
  enum class Layout { A, B, C };

  static constexpr std::int64_t chunkSamples = 239360;
  static constexpr std::int64_t bufferSamples = 240000;
  static constexpr std::int64_t warmupPrefixSamples = 8960;
  static constexpr int lastProbeIndex = 3;

  // One layout's probe transcripts: one token list per probe index, with their totals.
  struct Tally {
    std::vector<std::vector<ChunkToken>> lists;
    int tokenCount = 0;
    float confidenceSum = 0;

    void add(const std::vector<ChunkToken>& list);
  };

  struct Statistics {
    int countA = 0;
    int countB = 0;
    int countC = 0;
    float confidenceA = 0;
    float confidenceB = 0;
    float confidenceC = 0;
    float ratioB = 1;
    float ratioC = 1;
    float agreement = 1;

    bool operator==(const Statistics&) const = default;
  };

  // Taken when switched on, the installed set is of the v3 family and mel context is off.
  static bool applies(const AsrManager& manager);

  // Transcribes the processor's whole source on `manager`. Throws the errors of the layout, the
  // sample reads and the chunk decodes unchanged, and platform::CancellationError when `stop` is
  // requested (seen before each probe index and each later chunk).
  static ASRResult process(const ChunkProcessor& processor, AsrManager& manager, int decoderLayers,
                           std::optional<Language> language,
                           const std::function<void(double)>& progressHandler,
                           std::chrono::steady_clock::time_point startTime,
                           std::stop_token stop = {});

  // Frames within which a token of A finds its partner in C: half the overlap in whole frames.
  static int agreementWindowFrames(double overlapSeconds);
  // The statistics of the three tallies (C's lists compared with A's index by index).
  static Statistics statistics(const Tally& a, const Tally& b, const Tally& c, int agreementWindow);
  static Layout decide(const Statistics& statistics);
  // "[dual-decode probe] A=(n=…, conf=…) B=(…) C=(…) B/A=… C/A=… C-agree=… -> X".
  static std::string probeLine(const Statistics& statistics, Layout winner);
  // The shortest text that reads back as the same float, with ".0" for whole numbers.
  static std::string shortestText(float value);
};

}  // namespace corvane
