#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/foundation/audio_sample_source.h"

namespace corvane {

// Samples in a temporary file of raw little-endian 32-bit floats, memory-mapped so only the
// pages being read occupy memory. The file lives in a private folder (0700) of its own; the
// owner calls cleanup() when done, the source never deletes it by itself.
class DiskBackedAudioSampleSource final : public AudioSampleSource {
 public:
  static constexpr std::size_t floatStride = 4;
  // Names of the private folders the factory makes, one per file.
  static constexpr std::string_view privateFolderPrefix = "corvane-streaming-";

  // Maps `fileURL`. Throws std::system_error when it cannot be opened or mapped.
  explicit DiskBackedAudioSampleSource(std::filesystem::path fileURL);

  const std::filesystem::path& fileURL() const { return fileURL_; }
  std::int64_t sampleCount() const override { return sampleCount_; }
  void copySamples(std::span<float> destination, std::int64_t offset,
                   std::int64_t count) const override;

  // Deletes the file and its private folder; failures are ignored, a second call does nothing.
  void cleanup() const;

 private:
  class Mapping;

  std::shared_ptr<const Mapping> mappedData_;
  std::filesystem::path fileURL_;
  std::int64_t sampleCount_ = 0;
};

}  // namespace corvane
