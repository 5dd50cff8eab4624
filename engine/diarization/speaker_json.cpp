#include "engine/diarization/speaker_json.h"

#include <string>

#include "engine/diarization/diarization_json_fields.h"
#include "platform/clock/clock.h"

namespace corvane {
namespace {

using platform::json::JsonBuilder;
using platform::json::JsonValue;

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr double unixSecondsAt2001 = 978307200.0;

// A date the speakers' clock can hold: its nanosecond count ends in 1677 and 2262.
bool isStorableDate(double seconds) {
  return platform::clock::durationFromSeconds<SpeakerDate::duration>(seconds + unixSecondsAt2001)
      .has_value();
}

}  // namespace

double secondsSince2001(SpeakerDate date) {
  return std::chrono::duration<double>(date.time_since_epoch()).count() - unixSecondsAt2001;
}

SpeakerDate dateFromSecondsSince2001(double seconds) {
  return SpeakerDate(std::chrono::duration_cast<SpeakerDate::duration>(
      std::chrono::duration<double>(seconds + unixSecondsAt2001)));
}

JsonBuilder encodeRawEmbedding(const RawEmbedding& entry) {
  JsonBuilder object = JsonBuilder::object();
  object.set("segmentId", JsonBuilder::string(entry.segmentId.uuidString()));
  object.set("embedding", jsonNumberArray(entry.embedding));
  object.set("timestamp", JsonBuilder::number(secondsSince2001(entry.timestamp)));
  return object;
}

RawEmbedding decodeRawEmbedding(const JsonValue& value) {
  const std::string record = "A raw embedding";
  const auto segmentId = platform::Uuid::fromString(requiredJsonString(value, record, "segmentId"));
  if (!segmentId) refuseJsonKey(record, "segmentId");
  std::vector<float> embedding = requiredJsonFloats(value, record, "embedding");
  const double timestamp = requiredJsonNumber(value, record, "timestamp");
  if (!isStorableDate(timestamp)) refuseJsonKey(record, "timestamp");
  return RawEmbedding::stored(*segmentId, std::move(embedding),
                              dateFromSecondsSince2001(timestamp));
}

JsonBuilder encodeSpeaker(const Speaker& speaker) {
  JsonBuilder object = JsonBuilder::object();
  object.set("id", JsonBuilder::string(speaker.id));
  object.set("name", JsonBuilder::string(speaker.name));
  object.set("currentEmbedding", jsonNumberArray(speaker.currentEmbedding));
  object.set("duration", JsonBuilder::number(speaker.duration));
  object.set("createdAt", JsonBuilder::number(secondsSince2001(speaker.createdAt)));
  object.set("updatedAt", JsonBuilder::number(secondsSince2001(speaker.updatedAt)));
  object.set("updateCount", JsonBuilder::integer(speaker.updateCount));
  JsonBuilder history = JsonBuilder::array();
  for (const RawEmbedding& entry : speaker.rawEmbeddings) history.append(encodeRawEmbedding(entry));
  object.set("rawEmbeddings", std::move(history));
  object.set("isPermanent", JsonBuilder::boolean(speaker.isPermanent));
  return object;
}

Speaker decodeSpeaker(const JsonValue& value) {
  const std::string record = "A speaker";
  std::string id = requiredJsonString(value, record, "id");
  std::string name = requiredJsonString(value, record, "name");
  std::vector<float> embedding = requiredJsonFloats(value, record, "currentEmbedding");
  const double duration = requiredJsonNumber(value, record, "duration");
  const double createdAt = requiredJsonNumber(value, record, "createdAt");
  const double updatedAt = requiredJsonNumber(value, record, "updatedAt");
  if (!isStorableDate(createdAt)) refuseJsonKey(record, "createdAt");
  if (!isStorableDate(updatedAt)) refuseJsonKey(record, "updatedAt");
  const std::int64_t updateCount = requiredJsonInteger(value, record, "updateCount");
  const JsonValue history = requiredJsonMember(value, record, "rawEmbeddings");
  if (!history.isArray()) refuseJsonKey(record, "rawEmbeddings");
  const auto isPermanent = requiredJsonMember(value, record, "isPermanent").asBool();
  if (!isPermanent) refuseJsonKey(record, "isPermanent");

  Speaker speaker(std::move(id), std::move(name), {}, static_cast<float>(duration),
                  dateFromSecondsSince2001(createdAt), dateFromSecondsSince2001(updatedAt),
                  *isPermanent);
  // Stored as written: a record is not normalised again on the way in.
  speaker.currentEmbedding = std::move(embedding);
  speaker.updateCount = updateCount;
  for (const JsonValue& entry : history.elements()) {
    speaker.rawEmbeddings.push_back(decodeRawEmbedding(entry));
  }
  return speaker;
}

}  // namespace corvane
