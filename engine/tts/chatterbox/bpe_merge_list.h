#pragma once

#include "engine/tts/chatterbox/byte_level_bpe.h"

namespace platform::json {
class JsonValue;
}

namespace corvane {

// The ranks of a tokenizer JSON file's "merges" list. Entry i is either the pair already joined
// by one space or an array of the two symbols; anything else is skipped but still takes up
// rank i. A pair listed twice keeps its later rank. Not an array: no merges.
BpeMergeRanks mergeRanksFromJson(const platform::json::JsonValue& merges);

}  // namespace corvane
