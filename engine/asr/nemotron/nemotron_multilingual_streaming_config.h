#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The geometry, sizes, language prompts and language tags of a loaded multilingual streaming
// model. The defaults are the 1120 ms model, which the recognizer runs until a model set is
// installed.
struct NemotronMultilingualStreamingConfig {
  std::int64_t sampleRate = 16000;
  std::int64_t melFeatures = 128;
  std::int64_t chunkMelFrames = 112;
  std::int64_t chunkMs = 1120;
  std::int64_t preEncodeCache = 9;
  std::int64_t totalMelFrames = 121;
  std::int64_t vocabSize = 13087;
  std::int64_t blankIdx = 13087;
  std::int64_t encoderDim = 1024;
  std::int64_t decoderHidden = 640;
  std::int64_t decoderLayers = 2;
  std::vector<std::int64_t> cacheChannelShape{1, 24, 56, 1024};
  std::vector<std::int64_t> cacheTimeShape{1, 24, 1024, 8};
  std::int64_t numPrompts = 128;
  // The prompt used when no language matches.
  std::int64_t defaultPromptId = 101;
  // Language code ("auto", "en", "zh-TW") to prompt id.
  std::map<std::string, std::int64_t> promptDictionary{{"auto", 101}};
  std::set<std::int64_t> langTagTokenIds;

  // Reads a model folder's "metadata.json". Every key is optional; a missing or mistyped one takes
  // its fallback, some derived from keys read before it ("chunk_ms" from "chunk_mel_frames",
  // "blank_idx" from "vocab_size"). Read and parse errors pass through unchanged; a top level that
  // is no object, or a chunk whose derived sizes leave 64 bits, is ASRError(processingFailed).
  static NemotronMultilingualStreamingConfig read(const std::filesystem::path& file);

  std::int64_t chunkSamples() const { return chunkMelFrames * 160; }
  // The prompt for a language code: exact, then with "_" as "-", then language-REGION, then the
  // language alone, else the default prompt.
  std::int64_t promptId(std::string_view languageCode) const;

  bool operator==(const NemotronMultilingualStreamingConfig&) const = default;
};

}  // namespace corvane
