#include "app/transcription/engines/corvane_parakeet_engine.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/parakeet/tdt_decoder_state.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"

namespace sayl {
namespace {

class CorvaneParakeetModelSet final : public ParakeetModelSet {
 public:
  explicit CorvaneParakeetModelSet(corvane::AsrModels models) : models_(std::move(models)) {}
  const corvane::AsrModels& models() const { return models_; }

 private:
  corvane::AsrModels models_;
};

class CorvaneParakeetRecognizer final : public ParakeetRecognizer {
 public:
  explicit CorvaneParakeetRecognizer(std::unique_ptr<corvane::AsrManager> manager)
      : manager_(std::move(manager)) {}

  std::string transcribeSamples(const std::vector<float>& samples, int decoderLayers) override {
    corvane::TdtDecoderState state(decoderLayers);
    return manager_->transcribeSamples(std::span<const float>(samples), state).text;
  }

  std::string transcribeFile(const std::filesystem::path& audio, int decoderLayers,
                             std::stop_token stop) override {
    corvane::TdtDecoderState state(decoderLayers);
    return manager_->transcribeFile(audio, state, std::nullopt, std::move(stop)).text;
  }

 private:
  std::unique_ptr<corvane::AsrManager> manager_;
};

}  // namespace

CorvaneParakeetEngine::CorvaneParakeetEngine(std::optional<std::filesystem::path> modelsDirectory)
    : modelsDirectory_(std::move(modelsDirectory)) {}

std::filesystem::path CorvaneParakeetEngine::downloadModels(AsrModelVersion version) {
  std::optional<std::filesystem::path> folder;
  if (modelsDirectory_) folder = *modelsDirectory_ / corvane::folderName(corvane::repo(version));
  return corvane::AsrModels::download(folder, false, version,
                                      corvane::ParakeetEncoderPrecision::int8);
}

std::shared_ptr<ParakeetModelSet> CorvaneParakeetEngine::loadModels(
    const std::filesystem::path& folder, AsrModelVersion version) {
  // No configuration: the engine's own, on the CPU and Neural Engine, the preprocessor with them.
  return std::make_shared<CorvaneParakeetModelSet>(corvane::AsrModels::load(
      folder, std::nullopt, version, corvane::ParakeetEncoderPrecision::int8, std::nullopt, {},
      std::nullopt, true));
}

std::unique_ptr<ParakeetRecognizer> CorvaneParakeetEngine::makeRecognizer(
    const corvane::ASRConfig& config, std::shared_ptr<ParakeetModelSet> models) {
  const auto* set = dynamic_cast<const CorvaneParakeetModelSet*>(models.get());
  if (set == nullptr) throw std::invalid_argument("Not a model set of the speech engine");
  auto manager = std::make_unique<corvane::AsrManager>(config);
  manager->initialize(set->models());
  return std::make_unique<CorvaneParakeetRecognizer>(std::move(manager));
}

}  // namespace sayl
