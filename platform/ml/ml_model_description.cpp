#include "platform/ml/ml_model_description.h"

#include <algorithm>

namespace platform::ml {
namespace {

const MLFeatureDescription* find(const std::vector<MLFeatureDescription>& descriptions,
                                 std::string_view name) {
  const auto found = std::find_if(descriptions.begin(), descriptions.end(),
                                  [&](const MLFeatureDescription& d) { return d.name == name; });
  return found == descriptions.end() ? nullptr : &*found;
}

}  // namespace

const MLFeatureDescription* MLModelDescription::input(std::string_view name) const {
  return find(inputDescriptions, name);
}

const MLFeatureDescription* MLModelDescription::output(std::string_view name) const {
  return find(outputDescriptions, name);
}

const MLFeatureDescription* MLModelDescription::state(std::string_view name) const {
  return find(stateDescriptions, name);
}

}  // namespace platform::ml
