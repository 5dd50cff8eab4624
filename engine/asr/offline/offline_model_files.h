#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// `name`.mlmodelc of `folder`, else `name`.mlpackage compiled into a private folder that is
// removed once the model is loaded. Neither: ASRError(processingFailed) "<recognizer> model not
// found: <name>". Compile and load errors pass through.
std::shared_ptr<platform::ml::MLModel> loadOfflineModel(
    std::string_view recognizer, std::string_view name, const std::filesystem::path& folder,
    const platform::ml::MLModelConfiguration& configuration);

// The id-to-piece table of `folder`/vocab.json, an array of pieces or an object keyed by decimal
// ids. A file that cannot be read throws platform::json::JsonError(io); one of neither shape
// (or larger than any vocabulary) throws ASRError(processingFailed) "Failed to parse vocab.json
// (expected array or dict)".
std::map<int, std::string> loadOfflineVocabulary(const std::filesystem::path& folder);

}  // namespace corvane
