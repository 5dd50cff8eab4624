#pragma once

#include <vector>

#include "engine/asr/parakeet/chunk_processor.h"

namespace corvane::testing {

// A token of id `id` at frame `frame`, as a decoder gives it.
inline ChunkToken at(int id, int frame, int duration = 1) { return {id, frame, 0.9f, duration}; }

inline std::vector<int> idsOf(const std::vector<ChunkToken>& tokens) {
  std::vector<int> ids;
  for (const ChunkToken& token : tokens) ids.push_back(token.token);
  return ids;
}

}  // namespace corvane::testing
