#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/diarization/diarization_result.h"
#include "engine/diarization/offline/offline_diarization_records.h"

namespace corvane {

// Writes the embeddings with their clusters (−1 past the end of `assignments`) as a JSON array
// to `path`, replacing it at once: a reader sees the old file or the whole new one, readable by
// the owner only, since it holds voice embeddings. The folder must exist. Throws
// OfflineDiarizationError(exportFailed) for a value that is not finite or a failed write.
void exportEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                      const std::vector<std::int64_t>& assignments, const std::string& path);

// One public record per embedding with a cluster (speaker "S" + cluster + 1); embeddings left
// without one are not listed. Empty, with a warning, when the two lists differ in length.
std::vector<ChunkEmbedding> buildPublicChunkEmbeddings(
    const std::vector<TimedEmbedding>& embeddings, const std::vector<std::int64_t>& assignments);

}  // namespace corvane
