#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace corvane {

// Reading and writing the diarization's keyed records. Every read requires its key with the
// right type; a missing key or a wrong type throws platform::json::JsonError(invalidJson)
// naming the record and the key.
[[noreturn]] void refuseJsonKey(const std::string& record, const std::string& key);
platform::json::JsonValue requiredJsonMember(const platform::json::JsonValue& object,
                                             const std::string& record, const std::string& key);
double requiredJsonNumber(const platform::json::JsonValue& object, const std::string& record,
                          const std::string& key);
std::int64_t requiredJsonInteger(const platform::json::JsonValue& object, const std::string& record,
                                 const std::string& key);
std::string requiredJsonString(const platform::json::JsonValue& object, const std::string& record,
                               const std::string& key);
std::vector<float> requiredJsonFloats(const platform::json::JsonValue& object,
                                      const std::string& record, const std::string& key);
std::vector<double> requiredJsonDoubles(const platform::json::JsonValue& object,
                                        const std::string& record, const std::string& key);

platform::json::JsonBuilder jsonNumberArray(const std::vector<float>& values);
platform::json::JsonBuilder jsonNumberArray(const std::vector<double>& values);

}  // namespace corvane
