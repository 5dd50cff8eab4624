#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/pockettts/pocket_tts_frame_stream.h"
#include "engine/tts/pockettts/pocket_tts_options.h"
#include "engine/tts/pockettts/pocket_tts_seed_source.h"
#include "engine/tts/pockettts/pocket_tts_synthesis.h"
#include "engine/tts/pockettts/pocket_tts_voice_data.h"

namespace corvane {

class PocketTtsModelStore;
class PocketTtsSession;

// The entry of the PocketTTS engine for one language pack: initialize once (the pack is fetched
// when missing, then loaded), then synthesize whole texts, stream them, open sessions that take
// text over time, write WAV files and clone voices. The manager owns its model store and hands
// it to every synthesizer call; streams and sessions it hands out run on their own workers and
// outlive cleanup().
//
// Calls may come from any thread; the manager's own state is read under its lock at the start
// of each call, and syntheses run outside it.
class PocketTtsManager {
 public:
  PocketTtsManager(std::string defaultVoice, PocketTtsLanguage language,
                   std::optional<std::filesystem::path> directory, PocketTtsPrecision precision,
                   PocketTtsModelPlacement placement, PocketTtsComputeUnits computeUnits = {},
                   PocketTtsSeedSource seeds = pocketTtsSystemSeed);
  ~PocketTtsManager();

  PocketTtsLanguage language() const { return language_; }
  bool isInitialized() const;

  // Throws the store's download and load errors; the manager stays uninitialized then.
  void initialize();

  // The synthesis and session operations throw PocketTTSError modelNotFound ("PocketTTS model
  // not initialized") before initialize() has succeeded. Without a voice, the default voice of
  // the moment is used.
  std::vector<std::uint8_t> synthesize(const std::string& text,
                                       const std::optional<std::string>& voice, float temperature,
                                       bool deEss, std::int64_t maxTokensPerChunk);
  std::vector<std::uint8_t> synthesize(const std::string& text, const PocketTtsVoiceData& voiceData,
                                       float temperature, bool deEss,
                                       std::int64_t maxTokensPerChunk);
  PocketTtsSynthesizer::SynthesisResult synthesizeDetailed(const std::string& text,
                                                           const std::optional<std::string>& voice,
                                                           float temperature, bool deEss,
                                                           std::int64_t maxTokensPerChunk);
  PocketTtsFrameStream synthesizeStreaming(const std::string& text,
                                           const std::optional<std::string>& voice,
                                           float temperature, std::int64_t maxTokensPerChunk);
  PocketTtsFrameStream synthesizeStreaming(const std::string& text,
                                           const PocketTtsVoiceData& voiceData, float temperature,
                                           std::int64_t maxTokensPerChunk);
  std::unique_ptr<PocketTtsSession> makeSession(const std::optional<std::string>& voice,
                                                std::optional<std::uint64_t> seed,
                                                float temperature);
  std::unique_ptr<PocketTtsSession> makeSession(const PocketTtsVoiceData& voiceData,
                                                std::optional<std::uint64_t> seed,
                                                float temperature);
  // The factory behind makeSession, without the initialization check.
  std::unique_ptr<PocketTtsSession> openSession(const PocketTtsVoiceData& voiceData,
                                                std::optional<std::uint64_t> seed,
                                                float temperature);
  // Synthesizes first and then replaces `outputFile` in one step: a refused or failed
  // synthesis leaves an existing file as it was.
  void synthesizeToFile(const std::string& text, const std::filesystem::path& outputFile,
                        const std::optional<std::string>& voice, float temperature, bool deEss,
                        std::int64_t maxTokensPerChunk);

  // Not checked: an unknown name fails at the next lookup.
  void setDefaultVoice(std::string voice);
  // Refuses synthesis until the next initialize(), which reloads nothing.
  void cleanup();

  // Cloning needs no initialize(): it loads the Mimi encoder on demand.
  bool isVoiceCloningAvailable() const;
  PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile);
  PocketTtsVoiceData cloneVoice(std::span<const float> samples);
  // Returns the voice only once it is saved.
  PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile,
                                const std::filesystem::path& saveTo);
  static void saveVoice(const PocketTtsVoiceData& voice, const std::filesystem::path& file);
  static PocketTtsVoiceData loadVoice(const std::filesystem::path& file);

  PocketTtsModelStore& modelStore() { return *modelStore_; }

 private:
  void requireInitialized() const;
  std::string voiceName(const std::optional<std::string>& voice) const;
  PocketTtsSynthesizer::SynthesisOptions options(float temperature, bool deEss,
                                                 std::int64_t maxTokensPerChunk) const;

  const AppLogger logger_{"PocketTtsManager"};
  const PocketTtsLanguage language_;
  const PocketTtsSeedSource seeds_;
  const std::unique_ptr<PocketTtsModelStore> modelStore_;

  mutable std::mutex mutex_;
  std::string defaultVoice_;
  bool isInitialized_ = false;
};

}  // namespace corvane
