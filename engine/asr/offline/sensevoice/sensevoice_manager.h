#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/asr/offline/sensevoice/sensevoice_models.h"

namespace platform::ml {
class MLMultiArray;
}

namespace corvane {

// What SenseVoice heard: the text without its tags, the language among the tags, and every tag
// name ("zh", "NEUTRAL", "Speech", "withitn", ...) in order.
struct SenseVoiceTranscription {
  std::string text;
  std::optional<std::string> language;
  std::vector<std::string> tags;

  friend bool operator==(const SenseVoiceTranscription&, const SenseVoiceTranscription&) = default;
};

// SenseVoice Small recognition: one pass of the front end and the CTC encoder over at most 1800
// feature frames (the rest is dropped with a warning), a greedy CTC decode, and the model's tags
// split off the text. One call at a time, on the caller's thread.
class SenseVoiceManager {
 public:
  using Array = std::shared_ptr<platform::ml::MLMultiArray>;

  SenseVoiceManager(SenseVoiceModels models, std::int32_t language, std::int32_t textNorm);

  static std::unique_ptr<SenseVoiceManager> downloadAndLoad(SenseVoiceEncoderPrecision precision,
                                                            const ProgressHandler& progress = {});

  // Failures are ASRError(processingFailed) for a missing model output or one of another shape
  // or type, the runtime's error for a failed prediction, the audio converter's for a file.
  std::string transcribeFile(const std::filesystem::path& url);
  std::string transcribeSamples(std::span<const float> samples);
  SenseVoiceTranscription transcribeDetailed(std::span<const float> samples);
  Array preprocess(std::span<const float> samples);
  // The logits and the frames of them that hold speech and tags (input frames + 4).
  std::pair<Array, int> encode(const platform::ml::MLMultiArray& features);
  // The greedy CTC text, tags still in it.
  std::string decodeCtc(const platform::ml::MLMultiArray& logits, int validFrames) const;

  // Splits decoded text into its tags and the rest: the language is the first language tag,
  // else the first tag.
  static SenseVoiceTranscription splitTags(std::string_view decoded);

 private:
  std::recursive_mutex mutex_;
  SenseVoiceModels models_;
  std::int32_t language_;
  std::int32_t textNorm_;
};

}  // namespace corvane
