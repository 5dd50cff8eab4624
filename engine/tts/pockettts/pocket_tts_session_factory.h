#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/tts/pockettts/pocket_tts_options.h"
#include "engine/tts/pockettts/pocket_tts_seed_source.h"
#include "engine/tts/pockettts/pocket_tts_voice_data.h"

namespace corvane {
class PocketTtsSession;
struct PocketTtsLoadedModels;
}  // namespace corvane

// Building started sessions from a model store's loaded models. `store` null means no store was
// given: PocketTTSError processingFailed. Without a seed, `seeds` gives one.
namespace corvane::PocketTtsSynthesizer {

// The state configuration for aneState, else the key-value one with the voice conditioned into
// a cache now. Throws modelNotFound for the first missing model, key set, constants or folder,
// and the errors of the Mimi state, the voice conditioning and the chunk limit.
std::unique_ptr<PocketTtsSession> makeSession(const PocketTtsLoadedModels* store,
                                              const PocketTtsVoiceData& voiceData,
                                              std::optional<std::uint64_t> seed, float temperature,
                                              PocketTtsLanguage language,
                                              const PocketTtsSeedSource& seeds);

// The state configuration; the voice is conditioned by the session's first chunk.
std::unique_ptr<PocketTtsSession> makeStateSession(const PocketTtsLoadedModels* store,
                                                   const PocketTtsVoiceData& voiceData,
                                                   std::optional<std::uint64_t> seed,
                                                   std::int64_t maxTokensPerChunk,
                                                   float temperature, PocketTtsLanguage language,
                                                   const PocketTtsSeedSource& seeds);

// The model store argument every synthesizer operation checks first.
const PocketTtsLoadedModels& requireStore(const PocketTtsLoadedModels* store);

}  // namespace corvane::PocketTtsSynthesizer
