#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Everything one Nemotron 3 diarization model variant needs: the model's dimensions, the chunk
// window, the FIFO and speaker-cache sizes with the cache compression constants, its file and
// whether it is a split graph. Sizes count 80 ms model frames unless they say mel.
struct Nemotron3Config {
  std::int64_t numSpeakers = 8;
  std::int64_t preEncoderDims = 512;
  std::int64_t subsamplingFactor = 8;  // mel frames per model frame
  std::int64_t melFeatures = 128;
  std::int64_t sampleRate = 16000;
  std::int64_t upsampleFactor = 8;  // 10 ms outputs per model frame
  std::int64_t chunkLen = 0;
  std::int64_t chunkLeftContext = 0;
  std::int64_t chunkRightContext = 0;
  std::int64_t fifoLen = 0;
  std::int64_t spkcacheLen = 264;
  std::int64_t spkcacheUpdatePeriod = 0;  // least frames popped from an overflowing FIFO
  float silenceThreshold = 0.2f;          // carried, not read
  float predScoreThreshold = 0.25f;
  float scoresBoostLatest = 0.05f;
  float strongBoostRate = 0.75f;
  float weakBoostRate = 1.5f;
  float minPosScoresRate = 0.5f;
  std::int64_t spkcacheSilFramesPerSpk = 1;
  std::int64_t maxIndex = 99999;  // an empty cache slot
  bool debugMode = false;         // carried, not read
  std::string modelFileName;
  bool splitGraph = false;

  Nemotron3Config() = default;
  Nemotron3Config(std::int64_t chunkLen, std::int64_t chunkLeftContext,
                  std::int64_t chunkRightContext, std::int64_t fifoLen, std::int64_t spkcacheLen,
                  std::int64_t spkcacheUpdatePeriod, std::string modelFileName, bool splitGraph);

  std::int64_t chunkEncFrames() const { return chunkLeftContext + chunkLen + chunkRightContext; }
  std::int64_t chunkMelFrames() const { return chunkEncFrames() * subsamplingFactor; }
  std::int64_t packedFrames() const { return spkcacheLen + fifoLen + chunkEncFrames(); }
  std::string_view hubSubdirectory() const { return splitGraph ? "split" : "monolithic/v2"; }
  float outputFrameSeconds() const { return 0.01f; }
  double chunkSeconds() const { return static_cast<double>(chunkLen * subsamplingFactor) * 0.01; }
  double latencySeconds() const {
    return static_cast<double>((chunkLen + chunkRightContext) * subsamplingFactor) * 0.01;
  }

  static const Nemotron3Config& offline();
  static const Nemotron3Config& low();
  static const Nemotron3Config& veryLow();
  static const Nemotron3Config& ultraLow();
  static const Nemotron3Config& fast();
  static const Nemotron3Config& efficient();
  static const Nemotron3Config& fast24();
  static const Nemotron3Config& fast32();
  static const Nemotron3Config& fast128();

  // The preset of that exact name; a name ending in "-int8" gives its preset's 8-bit files.
  static std::optional<Nemotron3Config> preset(std::string_view name);

  friend bool operator==(const Nemotron3Config&, const Nemotron3Config&) = default;
};

}  // namespace corvane
