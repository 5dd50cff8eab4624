#include "engine/diarization/speaker_json.h"

#include <cmath>
#include <string>

namespace corvane {
namespace {

using platform::json::JsonBuilder;
using platform::json::JsonError;
using platform::json::JsonErrorKind;
using platform::json::JsonValue;

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr double unixSecondsAt2001 = 978307200.0;

// Dates within some thousands of years of 2001; beyond that the clock's integer would overflow.
bool isStorableDate(double seconds) { return std::abs(seconds) < 1e11; }

[[noreturn]] void refuseSpeakerKey(const std::string& record, const std::string& key) {
  throw JsonError(JsonErrorKind::invalidJson, record + " needs \"" + key + "\" of the right type");
}

JsonValue requiredMember(const JsonValue& object, const std::string& record,
                         const std::string& key) {
  if (!object.isObject()) throw JsonError(JsonErrorKind::invalidJson, record + " is not an object");
  JsonValue member = object[key];
  if (member.isAbsent()) refuseSpeakerKey(record, key);
  return member;
}

double requiredNumber(const JsonValue& object, const std::string& record, const std::string& key) {
  const auto number = requiredMember(object, record, key).asDouble();
  if (!number) refuseSpeakerKey(record, key);
  return *number;
}

std::string requiredString(const JsonValue& object, const std::string& record,
                           const std::string& key) {
  auto text = requiredMember(object, record, key).asString();
  if (!text) refuseSpeakerKey(record, key);
  return std::move(*text);
}

std::vector<float> requiredFloats(const JsonValue& object, const std::string& record,
                                  const std::string& key) {
  const JsonValue array = requiredMember(object, record, key);
  if (!array.isArray()) refuseSpeakerKey(record, key);
  std::vector<float> values;
  values.reserve(array.size());
  for (const JsonValue& element : array.elements()) {
    const auto number = element.asDouble();
    if (!number) refuseSpeakerKey(record, key);
    values.push_back(static_cast<float>(*number));
  }
  return values;
}

JsonBuilder floatArray(const std::vector<float>& values) {
  JsonBuilder array = JsonBuilder::array();
  for (const float value : values) array.append(JsonBuilder::number(value));
  return array;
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
  object.set("embedding", floatArray(entry.embedding));
  object.set("timestamp", JsonBuilder::number(secondsSince2001(entry.timestamp)));
  return object;
}

RawEmbedding decodeRawEmbedding(const JsonValue& value) {
  const std::string record = "A raw embedding";
  const auto segmentId = platform::Uuid::fromString(requiredString(value, record, "segmentId"));
  if (!segmentId) refuseSpeakerKey(record, "segmentId");
  std::vector<float> embedding = requiredFloats(value, record, "embedding");
  const double timestamp = requiredNumber(value, record, "timestamp");
  if (!isStorableDate(timestamp)) refuseSpeakerKey(record, "timestamp");
  return RawEmbedding::stored(*segmentId, std::move(embedding),
                              dateFromSecondsSince2001(timestamp));
}

JsonBuilder encodeSpeaker(const Speaker& speaker) {
  JsonBuilder object = JsonBuilder::object();
  object.set("id", JsonBuilder::string(speaker.id));
  object.set("name", JsonBuilder::string(speaker.name));
  object.set("currentEmbedding", floatArray(speaker.currentEmbedding));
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
  std::string id = requiredString(value, record, "id");
  std::string name = requiredString(value, record, "name");
  std::vector<float> embedding = requiredFloats(value, record, "currentEmbedding");
  const double duration = requiredNumber(value, record, "duration");
  const double createdAt = requiredNumber(value, record, "createdAt");
  const double updatedAt = requiredNumber(value, record, "updatedAt");
  if (!isStorableDate(createdAt)) refuseSpeakerKey(record, "createdAt");
  if (!isStorableDate(updatedAt)) refuseSpeakerKey(record, "updatedAt");
  const auto updateCount = requiredMember(value, record, "updateCount").asInt();
  if (!updateCount) refuseSpeakerKey(record, "updateCount");
  const JsonValue history = requiredMember(value, record, "rawEmbeddings");
  if (!history.isArray()) refuseSpeakerKey(record, "rawEmbeddings");
  const auto isPermanent = requiredMember(value, record, "isPermanent").asBool();
  if (!isPermanent) refuseSpeakerKey(record, "isPermanent");

  Speaker speaker(std::move(id), std::move(name), {}, static_cast<float>(duration),
                  dateFromSecondsSince2001(createdAt), dateFromSecondsSince2001(updatedAt),
                  *isPermanent);
  // Stored as written: a record is not normalised again on the way in.
  speaker.currentEmbedding = std::move(embedding);
  speaker.updateCount = *updateCount;
  for (const JsonValue& entry : history.elements()) {
    speaker.rawEmbeddings.push_back(decodeRawEmbedding(entry));
  }
  return speaker;
}

}  // namespace corvane
