#pragma once

#include <filesystem>
#include <utility>
#include <vector>

#include "app/transcription/catalogue_model.h"
#include "app/transcription/whisper_variant.h"

namespace sayl {

// Whether a compiled model (a folder or file with the extension "mlmodelc") lies anywhere below
// `folder`, hidden items included. False for a missing folder or one that cannot be walked.
bool containsCompiledModel(const std::filesystem::path& folder);

// Whether `folder` holds both "tokenizer.json" and "tokenizer_config.json".
bool hasTokenizerFiles(const std::filesystem::path& folder);

// The Whisper models, given with their folders, whose folder holds a compiled model but no
// tokenizer, with their sizes. A complete tokenizer that the hub client left in the shared
// download location (`documentsFolder` + "huggingface" + the tokenizer's sub-path) is copied into
// the model's folder instead (the shared copy stays); a failed copy is removed again and the
// tokenizer is listed. Blocking file work.
std::vector<std::pair<ModelVariant, std::filesystem::path>> tokenizersToDownload(
    const std::vector<std::pair<CatalogueModel, std::filesystem::path>>& models,
    const std::filesystem::path& documentsFolder);

}  // namespace sayl
