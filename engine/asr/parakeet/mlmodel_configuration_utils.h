#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::ml {
class MLDictionaryFeatureProvider;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

using NamedMultiArray = std::pair<std::string, std::shared_ptr<platform::ml::MLMultiArray>>;

// A dictionary feature provider over the arrays, each wrapped as a feature value; a later pair
// with the same name replaces the earlier one. The model runtime's errors pass through.
std::shared_ptr<platform::ml::MLDictionaryFeatureProvider> makeFeatureProvider(
    const std::vector<NamedMultiArray>& features);

}  // namespace corvane
