#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/pockettts/pocket_tts_constants_bundle.h"
#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/pocket_tts_mimi_keys.h"
#include "engine/tts/pockettts/pocket_tts_options.h"
#include "engine/tts/pockettts/pocket_tts_speaker_projection.h"
#include "engine/tts/pockettts/pocket_tts_state_engine.h"
#include "engine/tts/pockettts/pocket_tts_voice_data.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// Everything PocketTTS loads for one language pack: it has the pack downloaded, loads the
// models of the placement, finds their feature names, reads the constants, and keeps the
// voices, the Mimi encoder and the speaker projection once they are asked for.
//
// Operations take the store's lock and run on the caller's thread, one at a time; a load that
// is running makes the others wait for it. Models, constants and voices are handed out as shared
// values, so predictions run outside the store. A load stores its models, keys and constants
// only when all of it succeeded: a store never reports loaded with parts missing.
class PocketTtsModelStore {
 public:
  using Model = std::shared_ptr<const platform::ml::MLModel>;

  // `directory` replaces the synthesis cache as the base folder of the downloads.
  // `supportsStatefulModels` tells whether this system runs stateful multifunction models,
  // which the aneState placement needs.
  PocketTtsModelStore(PocketTtsLanguage language, std::optional<std::filesystem::path> directory,
                      PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                      PocketTtsComputeUnits computeUnits, bool supportsStatefulModels = true);
  ~PocketTtsModelStore();
  PocketTtsModelStore(const PocketTtsModelStore&) = delete;
  PocketTtsModelStore& operator=(const PocketTtsModelStore&) = delete;

  // Fixed at construction; read without the lock.
  PocketTtsLanguage language() const { return language_; }
  PocketTtsPrecision precision() const { return precision_; }
  PocketTtsModelPlacement placement() const { return placement_; }
  const PocketTtsComputeUnits& computeUnits() const { return computeUnits_; }
  const std::optional<std::filesystem::path>& directory() const { return directory_; }

  // Downloads the pack when entries are missing, then loads the placement's models, their
  // feature names and the constants. Returns at once when loaded. Throws the download's, the
  // model runtime's, the key discovery's and the constants loader's errors unchanged, and
  // PocketTTSError processingFailed for aneState on a system without stateful models.
  void loadIfNeeded(std::stop_token stop = {});
  // The stateful pair and the Mimi decoder of the aneState placement, from `languageRoot`.
  // Throws the load and discovery errors.
  void loadStatePipeline(const std::filesystem::path& languageRoot);

  // Throw PocketTTSError modelNotFound with "PocketTTS <name> ... not loaded".
  Model condStep() const;
  Model condPrefill() const;
  Model flowlmStep() const;
  Model flowDecoder() const;
  Model mimiDecoder() const;
  bool hasCondPrefill() const;
  std::shared_ptr<const PocketTtsConstantsBundle> constants() const;
  // The language folder.
  std::filesystem::path repoDir() const;

  // The loaded fields as they stand; absent until loaded. Reading never fails.
  Model condStepModel() const;
  Model condPrefillModel() const;
  Model flowlmStepModel() const;
  Model flowDecoderModel() const;
  Model mimiDecoderModel() const;
  Model mimiEncoderModel() const;
  bool mimiEncoderIsPackLocal() const;
  std::optional<PocketTtsStateModels> stateModelsStore() const;
  std::shared_ptr<const PocketTtsConstantsBundle> constantsBundle() const;
  std::optional<std::filesystem::path> languageRootDirectory() const;
  std::optional<PocketTtsLayerKeys> condLayerKeys() const;
  std::optional<PocketTtsLayerKeys> condPrefillLayerKeys() const;
  std::optional<PocketTtsLayerKeys> flowlmLayerKeys() const;
  std::optional<PocketTtsMimiKeys> mimiDecoderKeysCache() const;

  // A built-in voice of the pack, fetched when missing and kept. Throws PocketTTSError
  // modelNotFound before the pack is known, or the download's and the voice loader's errors.
  std::shared_ptr<const PocketTtsVoiceData> voiceData(const std::string& name,
                                                      std::stop_token stop = {});

  // The pack's own Mimi encoder where it can be had (not for English), else the shared one.
  // Throws the download's and the load's errors.
  void loadMimiEncoderIfNeeded(std::stop_token stop = {});
  // Throws PocketTTSError modelNotFound until loadMimiEncoderIfNeeded succeeded.
  Model mimiEncoder() const;
  // Whether an encoder folder is on disk (the pack's own or the shared one); loads nothing.
  bool isMimiEncoderAvailable() const;

  // A voice from a recording (any rate and channels) or from 24 kHz mono samples, through the
  // loaded encoder, re-projected when the encoder is the shared one. Throws PocketTTSError
  // modelNotFound before the encoder is loaded, or the cloner's errors.
  PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile);
  PocketTtsVoiceData cloneVoice(std::span<const float> samples);

  // The projection that places a voice from the shared encoder in this pack's space, read from
  // the cache once both files are there; nothing (after a warning for the packs that need it)
  // while either is missing or of the wrong size. Fetches nothing.
  std::optional<PocketTtsVoiceCloner::SpeakerProjection> speakerProjection();
  // Exactly `expectedCount` little-endian floats, else nothing (a size warning when the file
  // was read).
  std::optional<std::vector<float>> readProjectionFile(const std::filesystem::path& file,
                                                       std::int64_t expectedCount) const;

 private:
  struct LoadedModels;

  LoadedModels loadIoModels(const std::filesystem::path& languageRoot) const;
  LoadedModels loadStateModels(const std::filesystem::path& languageRoot) const;
  void commit(LoadedModels loaded);
  std::optional<PocketTtsVoiceCloner::SpeakerProjection> speakerProjectionLocked();
  void storeEncoder(const std::filesystem::path& folder, bool packLocal);

  const AppLogger logger_;
  const PocketTtsLanguage language_;
  const std::optional<std::filesystem::path> directory_;
  const PocketTtsPrecision precision_;
  const PocketTtsModelPlacement placement_;
  const PocketTtsComputeUnits computeUnits_;
  const bool supportsStatefulModels_;

  mutable std::mutex mutex_;
  Model condStepModel_;
  Model condPrefillModel_;
  Model flowlmStepModel_;
  Model flowDecoderModel_;
  Model mimiDecoderModel_;
  Model mimiEncoderModel_;
  bool mimiEncoderIsPackLocal_ = false;
  std::optional<PocketTtsVoiceCloner::SpeakerProjection> speakerProjectionCache_;
  std::optional<PocketTtsStateModels> stateModelsStore_;
  std::shared_ptr<const PocketTtsConstantsBundle> constantsBundle_;
  std::map<std::string, std::shared_ptr<const PocketTtsVoiceData>> voiceCache_;
  std::optional<std::filesystem::path> languageRootDirectory_;
  std::optional<PocketTtsLayerKeys> condLayerKeys_;
  std::optional<PocketTtsLayerKeys> condPrefillLayerKeys_;
  std::optional<PocketTtsLayerKeys> flowlmLayerKeys_;
  std::optional<PocketTtsMimiKeys> mimiDecoderKeysCache_;
};

}  // namespace corvane
