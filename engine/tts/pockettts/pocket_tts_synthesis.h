#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_frame_stream.h"
#include "engine/tts/pockettts/pocket_tts_options.h"
#include "engine/tts/pockettts/pocket_tts_seed_source.h"
#include "engine/tts/pockettts/pocket_tts_voice_data.h"

namespace corvane {
class PocketTtsModelStore;
struct PocketTtsLoadedModels;
}  // namespace corvane

// Whole-text and one-shot streaming synthesis over a model store's loaded models. A null
// `store` is refused with PocketTTSError processingFailed; without a seed, `seeds` gives one,
// so every call differs.
namespace corvane::PocketTtsSynthesizer {

struct SynthesisResult {
  // A 16-bit mono WAV file at 24 kHz, peak-normalized.
  std::vector<std::uint8_t> audio;
  // Every frame's samples joined, after the optional de-essing, not normalized.
  std::vector<float> samples;
  std::int64_t frameCount = 0;
  // Left empty here.
  std::optional<std::int64_t> eosStep;

  bool operator==(const SynthesisResult&) const = default;
};

struct SynthesisOptions {
  std::optional<std::uint64_t> seed;
  float temperature = 0.7F;
  // An 80 Hz high-pass and a -3 dB shelf from 6 kHz before encoding (whole texts only).
  bool deEss = false;
  std::int64_t maxTokensPerChunk = 50;
  PocketTtsLanguage language = PocketTtsLanguage::english;
};

// Consumes the one-shot stream and encodes the WAV; the stream's error ends the call and
// nothing is returned.
SynthesisResult synthesize(const PocketTtsLoadedModels* store, const std::string& text,
                           const PocketTtsVoiceData& voiceData, const SynthesisOptions& options,
                           const PocketTtsSeedSource& seeds = pocketTtsSystemSeed);

// Frames as they are generated; dropping the stream stops its producer. Throws before any
// frame for a missing model, key set, constants or folder (modelNotFound, the first in the
// order they are needed) and for a chunk limit that leaves no room (processingFailed).
PocketTtsFrameStream synthesizeStreaming(const PocketTtsLoadedModels* store,
                                         const std::string& text,
                                         const PocketTtsVoiceData& voiceData,
                                         const SynthesisOptions& options,
                                         const PocketTtsSeedSource& seeds = pocketTtsSystemSeed);

// The same with a built-in voice of the store's pack, looked up first.
SynthesisResult synthesize(PocketTtsModelStore* store, const std::string& text,
                           const std::string& voice, const SynthesisOptions& options,
                           const PocketTtsSeedSource& seeds = pocketTtsSystemSeed);
PocketTtsFrameStream synthesizeStreaming(PocketTtsModelStore* store, const std::string& text,
                                         const std::string& voice, const SynthesisOptions& options,
                                         const PocketTtsSeedSource& seeds = pocketTtsSystemSeed);

// The de-essing post-filter, in place; fewer than two samples are left alone.
void deEssSamples(std::vector<float>& samples);

}  // namespace corvane::PocketTtsSynthesizer
