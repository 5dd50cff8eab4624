#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_progress.h"
#include "engine/tts/luxtts/luxtts_span_synthesis.h"
#include "engine/tts/luxtts/luxtts_synthesizer.h"
#include "platform/ml/ml_compute_units.h"

namespace corvane {

class LuxTtsG2p;
class LuxTtsModelStore;

// The voice-cloning engine: from a short prompt clip, its transcript and a text, 48 kHz speech
// in the prompt's voice. One call at a time: cleanup() waits for a running synthesis.
class LuxTtsManager {
 public:
  // Makes the English converter; the default reads the engine's resource bundle.
  using G2pLoader = std::function<std::shared_ptr<const LuxTtsG2p>()>;

  LuxTtsManager(std::optional<std::filesystem::path> directory, std::string variant,
                std::optional<platform::ml::MLComputeUnits> computeUnitsOverride = std::nullopt,
                G2pLoader g2pLoader = {});
  ~LuxTtsManager();

  static std::unique_ptr<LuxTtsManager> downloadAndCreate(
      std::optional<std::filesystem::path> cacheDirectory, std::string variant,
      std::optional<platform::ml::MLComputeUnits> computeUnitsOverride = std::nullopt);

  bool isAvailable() const;
  void initialize(const ProgressHandler& progressHandler = {});

  LuxTtsSynthesisResult synthesize(std::string_view text, const std::filesystem::path& promptAudio,
                                   std::string_view promptText, float speed, std::uint64_t seed,
                                   std::int64_t maxRedraws, std::stop_token stop = {});
  std::shared_ptr<const LuxTtsG2p> englishG2p();
  LuxTtsSynthesisResult synthesizePhonemes(std::string_view phonemes,
                                           const std::filesystem::path& promptAudio,
                                           std::string_view promptPhonemes, float speed,
                                           std::uint64_t seed, std::int64_t maxRedraws,
                                           std::int64_t extraPauseAllowance,
                                           std::stop_token stop = {});
  LuxTtsSynthesisResult synthesizeTokenIds(const std::vector<LuxTtsTokenId>& tokenIds,
                                           const std::filesystem::path& promptAudio,
                                           const std::vector<LuxTtsTokenId>& promptTokenIds,
                                           float speed, std::uint64_t seed, std::int64_t maxRedraws,
                                           std::int64_t extraPauseAllowance,
                                           std::stop_token stop = {});
  void cleanup();

  // Positions (i + 0.5) / k for an allowance of k extra pauses spread evenly over the text.
  static std::vector<double> evenPauseSpread(std::int64_t allowance);

 private:
  std::shared_ptr<const LuxTtsG2p> englishG2pLocked();
  LuxTtsSynthesisResult synthesizeSpans(std::vector<LuxTtsTokenId> tokenIds,
                                        const std::filesystem::path& promptAudio,
                                        std::vector<LuxTtsTokenId> promptTokenIds,
                                        std::uint64_t seed, std::int64_t maxRedraws, float speed,
                                        std::vector<double> pausePositions,
                                        const std::stop_token& stop);

  AppLogger logger_{"LuxTtsManager"};
  std::optional<std::filesystem::path> directory_;
  std::string variant_;
  std::optional<platform::ml::MLComputeUnits> computeUnitsOverride_;
  G2pLoader g2pLoader_;
  mutable std::mutex mutex_;
  std::shared_ptr<LuxTtsModelStore> store_;
  std::optional<LuxTtsSynthesizer> synthesizer_;
  std::shared_ptr<const LuxTtsG2p> g2p_;
};

}  // namespace corvane
