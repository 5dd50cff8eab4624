#include "engine/asr/parakeet/mlmodel_configuration_utils.h"

#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_feature_value.h"

namespace corvane {

std::shared_ptr<platform::ml::MLDictionaryFeatureProvider> makeFeatureProvider(
    const std::vector<NamedMultiArray>& features) {
  platform::ml::MLDictionaryFeatureProvider::Dictionary dictionary;
  for (const auto& [name, array] : features) {
    dictionary.insert_or_assign(name, platform::ml::MLFeatureValue(array));
  }
  return std::make_shared<platform::ml::MLDictionaryFeatureProvider>(std::move(dictionary));
}

}  // namespace corvane
