#include "engine/tts/chatterbox/bpe_merge_list.h"

#include "platform/json/json.h"

namespace corvane {

BpeMergeRanks mergeRanksFromJson(const platform::json::JsonValue& merges) {
  BpeMergeRanks ranks;
  if (!merges.isArray()) return ranks;
  std::int64_t rank = 0;
  for (const platform::json::JsonValue& element : merges.elements()) {
    const std::int64_t thisRank = rank++;
    if (const auto text = element.asString()) {
      ranks.insert_or_assign(*text, thisRank);
      continue;
    }
    if (!element.isArray() || element.size() != 2) continue;
    const auto left = element[std::size_t{0}].asString();
    const auto right = element[std::size_t{1}].asString();
    if (left && right) ranks.insert_or_assign(*left + " " + *right, thisRank);
  }
  return ranks;
}

}  // namespace corvane
