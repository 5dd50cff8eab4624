#include "engine/tts/pockettts/pocket_tts_mimi_decoding.h"

#include <cstring>
#include <system_error>

#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "platform/files/path_exists.h"
#include "platform/files/read_file.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane::PocketTtsSynthesizer {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<MLMultiArray> mimiOutputArray(const platform::ml::MLFeatureProvider& output,
                                              const std::string& name) {
  auto value = output.featureValue(name);
  return value ? value->multiArrayValue() : nullptr;
}

}  // namespace

std::vector<float> floatValues(const MLMultiArray& array, std::int64_t count) {
  if (array.count() < count) {
    throw PocketTTSError::processingFailed(
        "model output holds " + platform::text::integerText(array.count()) + " values, expected " +
        platform::text::integerText(count));
  }
  std::vector<float> values(static_cast<std::size_t>(count));
  if (array.dataType() == MLMultiArrayDataType::float32 && array.isPacked()) {
    std::memcpy(values.data(), array.dataPointer(), values.size() * sizeof(float));
  } else {
    for (std::int64_t index = 0; index < count; ++index) {
      values[static_cast<std::size_t>(index)] = static_cast<float>(array.value(index));
    }
  }
  return values;
}

MimiState loadMimiInitialState(const std::filesystem::path& languageFolder,
                               const std::map<std::string, std::vector<std::int64_t>>& shapes) {
  const auto directory = languageFolder / "constants_bin" / "mimi_init_state";
  MimiState state;
  for (const auto& [name, shape] : shapes) {
    auto array = MLMultiArray::create(shape, MLMultiArrayDataType::float32);
    const auto byteCount = static_cast<std::size_t>(array->count()) * sizeof(float);
    const auto file = directory / (name + ".bin");
    if (byteCount > 0 && platform::files::pathExists(file)) {
      std::error_code error;
      const auto bytes = platform::files::readWholeFile(file, error);
      if (!bytes) throw std::filesystem::filesystem_error("Cannot read Mimi state", file, error);
      // A wrong-sized file is a damaged pack: starting from zeros instead would be silent noise.
      if (bytes->size() != byteCount) {
        throw PocketTTSError::corruptedModel(
            "mimi_init_state/" + name + ".bin (" +
            platform::text::integerText(static_cast<std::int64_t>(bytes->size())) +
            " bytes, expected " +
            platform::text::integerText(static_cast<std::int64_t>(byteCount)) + ")");
      }
      std::memcpy(array->dataPointer(), bytes->data(), byteCount);
    }
    state.tensors[name] = std::move(array);
  }
  return state;
}

std::vector<float> decodeMimiFrame(std::span<const float> latent, MimiState& state,
                                   const platform::ml::MLModel& model,
                                   const std::string& audioOutput,
                                   const std::vector<PocketTtsMimiKeys::StatePair>& mapping) {
  constexpr std::size_t latentDim = PocketTtsConstants::latentDim;
  if (latent.size() < latentDim) {
    throw PocketTTSError::processingFailed(
        "latent holds " + platform::text::integerText(static_cast<std::int64_t>(latent.size())) +
        " values, expected " + platform::text::integerText(PocketTtsConstants::latentDim));
  }
  auto latentArray =
      MLMultiArray::create({1, PocketTtsConstants::latentDim}, MLMultiArrayDataType::float32);
  std::copy_n(latent.begin(), latentDim, latentArray->data<float>());
  platform::ml::MLDictionaryFeatureProvider::Dictionary inputs;
  inputs.insert_or_assign("latent", platform::ml::MLFeatureValue(latentArray));
  for (const auto& pair : mapping) {
    const auto found = state.tensors.find(pair.input);
    if (found == state.tensors.end()) {
      throw PocketTTSError::processingFailed("Mimi state missing tensor '" + pair.input + "'");
    }
    inputs.insert_or_assign(pair.input, platform::ml::MLFeatureValue(found->second));
  }
  const auto output = model.prediction(platform::ml::MLDictionaryFeatureProvider(inputs));
  const auto audio = mimiOutputArray(*output, audioOutput);
  if (!audio) throw PocketTTSError::processingFailed("Missing Mimi audio output");
  auto samples = floatValues(*audio, PocketTtsConstants::samplesPerFrame);
  for (const auto& pair : mapping) {
    auto next = mimiOutputArray(*output, pair.output);
    if (!next) {
      throw PocketTTSError::processingFailed("Missing Mimi state output: " + pair.output +
                                             " (for " + pair.input + ")");
    }
    state.tensors[pair.input] = std::move(next);
  }
  return samples;
}

}  // namespace corvane::PocketTtsSynthesizer
