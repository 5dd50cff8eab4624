#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "whisper/decoding/decoding_options.h"
#include "whisper/decoding/decoding_state.h"
#include "whisper/decoding/transcription_result.h"

namespace larkspur {

// One chunk's transcription: its results, or the error it failed with.
struct ChunkOutcome {
  std::vector<std::shared_ptr<TranscriptionResult>> results;
  std::exception_ptr error;
};

// A way of cutting long audio into chunks that are transcribed on their own, and of putting
// their results back in place afterwards.
class AudioChunking {
 public:
  virtual ~AudioChunking() = default;

  // The chunks of `audioArray` (16 kHz mono), none longer than `maxChunkLength` samples.
  virtual std::vector<AudioChunk> chunkAll(std::span<const float> audioArray,
                                           std::int64_t maxChunkLength,
                                           const std::optional<DecodingOptions>& decodeOptions) = 0;

  // Each chunk's results moved to the chunk's place in the whole recording, in chunk order,
  // changed in place; a chunk whose transcription failed is logged and left out. The sample
  // offset is the chunk's own sample index, never a round trip through seconds. The same for
  // every chunker.
  std::vector<std::shared_ptr<TranscriptionResult>> updateSeekOffsetsForResults(
      const std::vector<ChunkOutcome>& chunkedResults,
      const std::vector<AudioChunk>& audioChunks) const;
};

}  // namespace larkspur
