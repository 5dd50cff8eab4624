#include "app/transcription/engines/corvane_cohere_pipeline_engine.h"

#include <stdexcept>

#include "engine/asr/offline/cohere/cohere_asr_config.h"
#include "engine/asr/offline/cohere/cohere_pipeline.h"

namespace sayl {
namespace {

// The models the engine loaded, behind the port's opaque set.
class CorvaneCohereModelSet final : public CohereModelSet {
 public:
  explicit CorvaneCohereModelSet(corvane::CoherePipeline::LoadedModels models)
      : models_(std::move(models)) {}
  const corvane::CoherePipeline::LoadedModels& models() const { return models_; }

 private:
  corvane::CoherePipeline::LoadedModels models_;
};

// The application's languages are the engine's, matched by their codes.
corvane::CohereAsrConfig::Language engineLanguage(CohereLanguage language) {
  const auto found = corvane::CohereAsrConfig::languageFromRawValue(cohereLanguageCode(language));
  if (!found) throw std::logic_error("A Cohere language the engine does not know");
  return *found;
}

}  // namespace

CorvaneCoherePipelineEngine::CorvaneCoherePipelineEngine(const CohereMelConfig& config)
    : pipeline_(std::make_unique<corvane::CoherePipeline>(
          std::make_shared<const corvane::CohereMelSpectrogram>(
              corvane::CohereMelSpectrogram::Config{config.sampleRate, config.winLength,
                                                    config.hopLength, config.nMels, config.fMin,
                                                    config.fMax, config.preemph, config.magPower,
                                                    config.logZeroGuard, config.cmvnEpsilon}))) {}

CorvaneCoherePipelineEngine::~CorvaneCoherePipelineEngine() = default;

std::shared_ptr<CohereModelSet> CorvaneCoherePipelineEngine::loadModels(
    const std::filesystem::path& folder, CohereDecoderVariant variant) {
  const auto engineVariant = variant == CohereDecoderVariant::v2
                                 ? corvane::CoherePipeline::DecoderVariant::v2
                                 : corvane::CoherePipeline::DecoderVariant::v1;
  return std::make_shared<CorvaneCohereModelSet>(corvane::CoherePipeline::loadModels(
      folder, folder, folder, engineVariant, platform::ml::MLComputeUnits::cpuAndNeuralEngine));
}

CohereSegmentResult CorvaneCoherePipelineEngine::transcribeSegment(
    const std::vector<float>& samples, const CohereModelSet& models, CohereLanguage language,
    int maxNewTokens, int noRepeatNgramSize, float repetitionPenalty) {
  const auto* loaded = dynamic_cast<const CorvaneCohereModelSet*>(&models);
  if (!loaded) throw std::invalid_argument("Cohere models loaded by another engine");
  auto result = pipeline_->transcribeSegment(samples, loaded->models(), engineLanguage(language),
                                             maxNewTokens, repetitionPenalty, noRepeatNgramSize);
  return CohereSegmentResult{std::move(result.text), std::move(result.tokenIds)};
}

int CorvaneCoherePipelineEngine::decoderPromptLength(CohereLanguage language) const {
  return static_cast<int>(corvane::CohereAsrConfig::decoderPrompt(engineLanguage(language)).size());
}

}  // namespace sayl
