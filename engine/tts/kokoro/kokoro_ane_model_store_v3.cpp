#include <utility>
#include <vector>

#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_loaded_models.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "engine/tts/kokoro/kokoro_ane_voice_pack.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_loader.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_pipeline.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_synthesis_result.h"
#include "platform/error/error.h"
#include "platform/error/stop_check.h"

namespace corvane {

namespace fs = std::filesystem;

// The checks run before anything is fetched, in this order: system, language, compute units.
KokoroAneModelStore::LoadedModels KokoroAneModelStore::loadV3(const std::stop_token& stop) const {
  // A host that reports no version runs v3; only a reported system older than 15 cannot.
  if (system_.major > 0 && system_.major < 15) {
    throw KokoroAneError::inputProcessingFailed("ANE-v3 requires macOS 15 / iOS 18 or newer");
  }
  KokoroAneV3Assets::checkSupported(variant_);
  if (computeUnits_ != KokoroAneComputeUnits::defaultFor(system_.major) &&
      computeUnits_ != KokoroAneComputeUnits::aneTailGpu()) {
    throw KokoroAneError::inputProcessingFailed(
        "ANE-v3 uses its validated hybrid ANE/GPU routing; use default compute units");
  }
  LoadedModels loaded;
  loaded.v3Pipeline = v3Loader_->load(stop);
  // An unload between the loader's commit and this read leaves no folder: it stopped this load.
  const std::optional<fs::path> folder = v3Loader_->languageFolder();
  if (!folder) throw platform::CancellationError();
  loaded.folder = *folder;
  loaded.vocab =
      std::make_shared<const KokoroAneVocab>(KokoroAneVocab::load(loaded.folder / "vocab.json"));
  loaded.defaultVoice = std::make_shared<const KokoroAneVoicePack>(KokoroAneVoicePack::load(
      voiceFile(std::string(KokoroAneVariants::defaultVoice(variant_)), loaded.folder)));
  platform::throwIfStopped(stop);
  return loaded;
}

fs::path KokoroAneModelStore::voiceFile(const std::string& voice, const fs::path& folder) const {
  if (version_ != KokoroAneVersion::v3) {
    return KokoroAneResourceDownloader::ensureVoicePack(voice, folder, variant_);
  }
  TransferContext context;
  context.clock = &clock_;
  return KokoroAneV3Assets::ensureVoice(voice, variant_, folder, *v3Pins_, context);
}

KokoroAneSynthesisResult KokoroAneModelStore::synthesizeV3(std::span<const std::int32_t> inputIds,
                                                           std::span<const float> styleS,
                                                           std::span<const float> styleTimbre,
                                                           float speed,
                                                           std::stop_token stop) const {
  std::shared_ptr<KokoroAneV3Pipeline> pipeline;
  {
    const std::lock_guard lock(mutex_);
    pipeline = v3Pipeline_;
  }
  if (!pipeline) throw KokoroAneError::modelNotLoaded("ANE-v3");
  // The row as stored: timbre first.
  std::vector<float> style(styleTimbre.begin(), styleTimbre.end());
  style.insert(style.end(), styleS.begin(), styleS.end());
  return KokoroAneV3Results::result(pipeline->synthesize(inputIds, style, speed, std::move(stop)),
                                    inputIds);
}

}  // namespace corvane
