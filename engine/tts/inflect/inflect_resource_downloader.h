#pragma once

#include <filesystem>
#include <optional>

#include "engine/models/download_progress.h"
#include "engine/models/stream_download.h"
#include "engine/tts/inflect/inflect_variant.h"

// The Inflect models on disk: the variant's folder of the hub repository, fetched when a model
// is missing or incomplete.
namespace corvane::InflectResourceDownloader {

// "Models" in the synthesis cache folder, created when missing.
std::filesystem::path defaultModelsDirectory();

// The variant's repository folder below `directory` (or the default models folder), holding
// the encoder and the eight synthesizer models whole. A model folder an interrupted download
// left behind is fetched again; the download resumes what it had written. Throws
// InflectError downloadFailed, a cancellation unchanged, or the file system's error for the
// cache folder.
std::filesystem::path ensureModels(InflectVariant variant,
                                   const std::optional<std::filesystem::path>& directory,
                                   const ProgressHandler& progressHandler = {},
                                   const TransferContext& context = {});

}  // namespace corvane::InflectResourceDownloader
