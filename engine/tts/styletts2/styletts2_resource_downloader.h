#pragma once

#include <filesystem>
#include <optional>

#include "engine/models/download_progress.h"

// What the StyleTTS2 engine needs on disk, fetched from the model hub when missing: its eight
// default models, the two files of a length bucket, the shared English G2P assets and the
// English lexicon cache. Inflect's front end makes the same two last calls.
namespace corvane::StyleTTS2ResourceDownloader {

// "Models" in the synthesis cache folder, created when missing.
std::filesystem::path defaultModelsDirectory();

// The "styletts2" folder below `directory` (or the default models folder), complete.
std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory,
                                   const ProgressHandler& progressHandler = {});

// The BERT and sampler files of a bucket (64, 128 or 256) in the StyleTTS2 folder; throws
// StyleTTS2Error noBucketAvailable for any other length.
void ensureBucket(int bucketLength, const std::filesystem::path& repositoryDirectory);

// "G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc" and "g2p_vocab.json" in the "kokoro" folder.
void ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                     const ProgressHandler& progressHandler = {});

// The "kokoro" folder of the default models folder, holding "us_lexicon_cache.json".
std::filesystem::path ensureLexiconCache();

}  // namespace corvane::StyleTTS2ResourceDownloader
