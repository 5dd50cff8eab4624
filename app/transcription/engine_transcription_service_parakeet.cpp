#include <string>
#include <utility>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/text/engine_text_sanitizer.h"
#include "app/transcription/catalogue_model.h"
#include "app/transcription/engine_transcription_service_internal.h"
#include "app/transcription/transcription_error.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

constexpr int parakeetDecoderLayers = 2;

AsrModelVersion parakeetVersionOf(const TranscriptionModel& model) {
  CatalogueModel entry;
  entry.internalName = model.internalName;
  entry.provider = model.provider;
  const auto engine = entry.corvaneEngine();
  if (engine && engine->kind == CorvaneEngine::Kind::parakeetTdt) return engine->version;
  return AsrModelVersion::v2;
}

corvane::ASRConfig parakeetRecognizerConfig(AsrModelVersion version) {
  // The mel context across chunk seams helps the models trained without it in mind.
  const bool melChunkContext = version == AsrModelVersion::v2 ||
                               version == AsrModelVersion::tdtCtc110m ||
                               version == AsrModelVersion::tdtJa;
  return corvane::ASRConfig(16000, corvane::TdtConfig::defaultConfig(), 1024, 1, true, 480000,
                            melChunkContext, false, true, 1.5);
}

}  // namespace

QCoro::Task<void> EngineTranscriptionService::loadParakeet(TranscriptionModel model,
                                                           EngineProgressHandler progress) {
  if (progress) progress(0.3);
  const AsrModelVersion version = parakeetVersionOf(model);
  const auto parakeet = environment_.engines.parakeet;

  auto load = onBatchEngine([parakeet, version] {
    const auto folder = parakeet->downloadModels(version);
    return parakeet->loadModels(folder, version);
  });
  std::shared_ptr<ParakeetModelSet> models = co_await std::move(load);
  asrModels_ = models;
  if (progress) progress(0.7);

  auto make = onBatchEngine([parakeet, models, version] {
    return std::shared_ptr<ParakeetRecognizer>(
        parakeet->makeRecognizer(parakeetRecognizerConfig(version), models));
  });
  std::shared_ptr<ParakeetRecognizer> recognizer = co_await std::move(make);
  asrManager_ = recognizer;

  auto warmUp = onBatchEngine([recognizer] {
    try {
      recognizer->transcribeSamples(std::vector<float>(32000, 0.0f), parakeetDecoderLayers);
    } catch (const std::exception& error) {
      transcriptionServiceLog().debug("Parakeet warm-up failed: %{public}s", error.what());
    }
  });
  co_await std::move(warmUp);
  if (progress) progress(0.9);
}

QCoro::Task<TranscriptionResult> EngineTranscriptionService::transcribeWithParakeet(
    std::filesystem::path url, std::stop_token stop) {
  if (!asrManager_) throw TranscriptionError::noModelLoaded();
  auto transcription = onBatchEngine([recognizer = asrManager_, url, stop] {
    return recognizer->transcribeFile(url, parakeetDecoderLayers, stop);
  });
  const std::string text = co_await std::move(transcription);
  TranscriptionResult result;
  result.language = languageHint_.resolvedLanguage(std::nullopt);
  result.text = sanitizeEngineText(text, false);
  co_return result;
}

}  // namespace sayl
