#include "app/shell/production_speech.h"

#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/shell/app_dependencies.h"
#include "app/transcription/engine_transcription_service.h"
#include "app/transcription/engines/production_speech_engines.h"
#include "app/transcription/hub_model_transfers.h"
#include "app/transcription/parakeet_model_files.h"
#include "app/transcription/recording_speech_scores.h"
#include "app/transcription/vad_manager_speech_detector.h"

namespace sayl {

RecordingSampleSinkFactory useProductionSpeech(AppPlatform& platform) {
  platform.modelTransfers = std::make_unique<HubModelTransfers>();
  platform.modelEnvironment.parakeetModelsExist = parakeetModelsExist;

  platform::store::UserDefaults* defaults = platform.defaults;
  TranscriptionLanguageHint* languageHint = platform.languageHint;
  const std::filesystem::path models = platform.corvaneModelsDirectory;
  const std::uint64_t physicalMemory = platform.modelEnvironment.physicalMemory;
  const auto scores = std::make_shared<RecordingSpeechScores>();
  platform.makeTranscriptionService = [defaults, languageHint, models, physicalMemory, scores] {
    return std::make_unique<EngineTranscriptionService>(EngineTranscriptionService::Environment{
        .engines = productionSpeechEngines(models),
        // The detector's loader takes the folder above, whose "Models" the models folder is.
        .speechDetector = vadManagerSpeechDetectorFactory(models.parent_path()),
        .recordingSpeechScores = scores,
        .defaults = defaults,
        // None: the shared hint, which text cleanup reads too.
        .languageHint = languageHint,
        .localeLanguage = {},
        .corvaneModelsDirectory = models,
        .physicalMemory = physicalMemory,
    });
  };
  return [scores](const std::filesystem::path& file) { return scores->open(file); };
}

}  // namespace sayl
