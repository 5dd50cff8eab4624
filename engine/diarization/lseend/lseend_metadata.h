#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The geometry an LS-EEND model was exported with, read from the "config" text of its metadata;
// every size of the diarizer, its feature session and the model's tensors follows from it.
struct LSEENDMetadata {
  std::int64_t chunkSize = 0;  // output frames per prediction
  float frameDurationSeconds = 0;
  std::int64_t maxSpeakers = 0;  // probability columns the diarizer reports
  std::int64_t sampleRate = 0;
  std::int64_t maxNspks = 0;  // speaker slots of the decoder state
  std::int64_t hopLength = 0;
  std::int64_t winLength = 0;
  std::int64_t nMels = 0;
  std::int64_t contextSize = 0;  // mel frames of context on each side of a chunk
  std::int64_t subsampling = 0;  // mel frames per output frame
  std::int64_t convDelay = 0;    // output delay, in output frames
  std::int64_t nUnits = 0;
  std::int64_t nHeads = 0;
  std::int64_t encNLayers = 0;
  std::int64_t decNLayers = 0;
  std::int64_t convKernelSize = 0;

  // Mel frames of one model input: the chunk's frames with context on both sides.
  std::int64_t melFrames() const { return (chunkSize - 1) * subsampling + 2 * contextSize + 1; }
  // The smallest power of two not below winLength. Throws LSEENDError(initializationFailed) for a
  // window past 2^62, whose power of two no size holds.
  std::int64_t nFFT() const;
  std::int64_t headDim() const { return nHeads == 0 ? 0 : nUnits / nHeads; }

  // Every key is required; keys in snake case match their field. Throws
  // platform::json::JsonError for text that is not JSON, a missing key or a value of the wrong
  // type.
  static LSEENDMetadata decode(std::string_view json);
  // The sixteen keys in field order, under the field names.
  std::string encode() const;

  friend bool operator==(const LSEENDMetadata&, const LSEENDMetadata&) = default;
};

// "chunk_size" → "chunkSize": parts after the first get a capital and the rest in lower case;
// a key without underscores stays as it is, and so do leading and trailing underscores.
std::string convertFromSnakeCase(std::string_view key);

}  // namespace corvane
