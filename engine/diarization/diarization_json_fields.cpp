#include "engine/diarization/diarization_json_fields.h"

#include "platform/json/json_arrays.h"
namespace corvane {
namespace {

using platform::json::JsonBuilder;
using platform::json::JsonError;
using platform::json::JsonErrorKind;
using platform::json::JsonValue;

template <typename T>
std::vector<T> requiredJsonNumbers(const JsonValue& object, const std::string& record,
                                   const std::string& key) {
  const JsonValue array = requiredJsonMember(object, record, key);
  const auto numbers = platform::json::numberElements(array);
  if (!numbers) refuseJsonKey(record, key);
  std::vector<T> values;
  values.reserve(numbers->size());
  for (const double number : *numbers) values.push_back(static_cast<T>(number));
  return values;
}

template <typename T>
JsonBuilder numberArrayOf(const std::vector<T>& values) {
  JsonBuilder array = JsonBuilder::array();
  for (const T value : values) array.append(JsonBuilder::number(value));
  return array;
}

}  // namespace

void refuseJsonKey(const std::string& record, const std::string& key) {
  throw JsonError(JsonErrorKind::invalidJson, record + " needs \"" + key + "\" of the right type");
}

JsonValue requiredJsonMember(const JsonValue& object, const std::string& record,
                             const std::string& key) {
  if (!object.isObject()) {
    throw JsonError(JsonErrorKind::invalidJson, record + " is not an object");
  }
  JsonValue member = object[key];
  if (member.isAbsent()) refuseJsonKey(record, key);
  return member;
}

double requiredJsonNumber(const JsonValue& object, const std::string& record,
                          const std::string& key) {
  const auto number = requiredJsonMember(object, record, key).asDouble();
  if (!number) refuseJsonKey(record, key);
  return *number;
}

std::int64_t requiredJsonInteger(const JsonValue& object, const std::string& record,
                                 const std::string& key) {
  const auto number = requiredJsonMember(object, record, key).asInt();
  if (!number) refuseJsonKey(record, key);
  return *number;
}

std::string requiredJsonString(const JsonValue& object, const std::string& record,
                               const std::string& key) {
  auto text = requiredJsonMember(object, record, key).asString();
  if (!text) refuseJsonKey(record, key);
  return std::move(*text);
}

std::vector<float> requiredJsonFloats(const JsonValue& object, const std::string& record,
                                      const std::string& key) {
  return requiredJsonNumbers<float>(object, record, key);
}

std::vector<double> requiredJsonDoubles(const JsonValue& object, const std::string& record,
                                        const std::string& key) {
  return requiredJsonNumbers<double>(object, record, key);
}

JsonBuilder jsonNumberArray(const std::vector<float>& values) { return numberArrayOf(values); }
JsonBuilder jsonNumberArray(const std::vector<double>& values) { return numberArrayOf(values); }

}  // namespace corvane
