#pragma once

#include "engine/diarization/speaker.h"
#include "platform/json/json.h"

namespace corvane {

// The keyed record form of speakers: field names as keys in field order, dates as seconds since
// 2001-01-01 00:00:00 UTC. Decoding requires every key with its type and stores the values as
// they are; it throws platform::json::JsonError(invalidJson) naming the first key that fails.
platform::json::JsonBuilder encodeRawEmbedding(const RawEmbedding& entry);
RawEmbedding decodeRawEmbedding(const platform::json::JsonValue& value);
platform::json::JsonBuilder encodeSpeaker(const Speaker& speaker);
Speaker decodeSpeaker(const platform::json::JsonValue& value);

double secondsSince2001(SpeakerDate date);
SpeakerDate dateFromSecondsSince2001(double seconds);

}  // namespace corvane
