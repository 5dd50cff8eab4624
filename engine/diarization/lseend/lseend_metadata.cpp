#include "engine/diarization/lseend/lseend_metadata.h"

#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <map>

#include "engine/diarization/lseend/lseend_error.h"
#include "platform/json/json.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

using platform::json::JsonBuilder;
using platform::json::JsonError;
using platform::json::JsonErrorKind;
using platform::json::JsonValue;

struct IntegerField {
  std::string_view name;
  std::int64_t LSEENDMetadata::*member;
};

// In declaration order; frameDurationSeconds, the one real number, sits after chunkSize.
constexpr std::array kLseendIntegerFields{
    IntegerField{"chunkSize", &LSEENDMetadata::chunkSize},
    IntegerField{"maxSpeakers", &LSEENDMetadata::maxSpeakers},
    IntegerField{"sampleRate", &LSEENDMetadata::sampleRate},
    IntegerField{"maxNspks", &LSEENDMetadata::maxNspks},
    IntegerField{"hopLength", &LSEENDMetadata::hopLength},
    IntegerField{"winLength", &LSEENDMetadata::winLength},
    IntegerField{"nMels", &LSEENDMetadata::nMels},
    IntegerField{"contextSize", &LSEENDMetadata::contextSize},
    IntegerField{"subsampling", &LSEENDMetadata::subsampling},
    IntegerField{"convDelay", &LSEENDMetadata::convDelay},
    IntegerField{"nUnits", &LSEENDMetadata::nUnits},
    IntegerField{"nHeads", &LSEENDMetadata::nHeads},
    IntegerField{"encNLayers", &LSEENDMetadata::encNLayers},
    IntegerField{"decNLayers", &LSEENDMetadata::decNLayers},
    IntegerField{"convKernelSize", &LSEENDMetadata::convKernelSize},
};
constexpr std::string_view kLseendDurationKey = "frameDurationSeconds";

[[noreturn]] void failLseendDecoding(const std::string& message) {
  throw JsonError(JsonErrorKind::invalidJson, "LS-EEND config: " + message);
}

// An integer, or a real number with no fraction that an integer holds (as encoders may write).
std::int64_t lseendIntegerOf(const JsonValue& value, std::string_view key) {
  if (const auto integer = value.asInt()) return *integer;
  if (const auto real = value.asDouble();
      real && std::trunc(*real) == *real && std::fabs(*real) < 9.0e18) {
    return static_cast<std::int64_t>(*real);
  }
  failLseendDecoding("the value of " + std::string(key) + " is not an integer");
}

}  // namespace

std::string convertFromSnakeCase(std::string_view key) {
  const auto first = key.find_first_not_of('_');
  if (first == std::string_view::npos) return std::string(key);
  const auto last = key.find_last_not_of('_');
  const std::string_view middle = key.substr(first, last - first + 1);
  if (middle.find('_') == std::string_view::npos) return std::string(key);

  std::string converted(key.substr(0, first));
  bool firstPart = true;
  std::size_t start = 0;
  while (start <= middle.size()) {
    const auto end = std::min(middle.find('_', start), middle.size());
    const std::string_view part = middle.substr(start, end - start);
    if (!part.empty()) {
      if (firstPart) {
        converted += part;
      } else {
        converted += static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
        for (const char c : part.substr(1)) {
          converted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
      }
      firstPart = false;
    }
    start = end + 1;
  }
  converted += key.substr(last + 1);
  return converted;
}

std::int64_t LSEENDMetadata::nFFT() const {
  // Past 2^62 the next power of two is more than the size type holds.
  constexpr std::int64_t largestWindow = std::int64_t{1} << 62;
  if (winLength > largestWindow) {
    throw LSEENDError::initializationFailed("Unusable LS-EEND config: winLength is " +
                                            platform::text::integerText(winLength));
  }
  if (winLength <= 1) return 1;
  return static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(winLength)));
}

LSEENDMetadata LSEENDMetadata::decode(std::string_view json) {
  const auto document = platform::json::JsonDocument::parse(json);
  const JsonValue root = document.root();
  if (!root.isObject()) failLseendDecoding("the text is not an object");
  std::map<std::string, JsonValue, std::less<>> members;
  for (auto& [key, value] : root.members()) members[convertFromSnakeCase(key)] = value;
  const auto valueOf = [&](std::string_view key) {
    const auto found = members.find(key);
    if (found == members.end()) failLseendDecoding("no value for the key " + std::string(key));
    return found->second;
  };

  LSEENDMetadata metadata;
  for (const IntegerField& field : kLseendIntegerFields) {
    metadata.*field.member = lseendIntegerOf(valueOf(field.name), field.name);
  }
  const auto duration = valueOf(kLseendDurationKey).asDouble();
  if (!duration) failLseendDecoding("the value of frameDurationSeconds is not a number");
  metadata.frameDurationSeconds = static_cast<float>(*duration);
  return metadata;
}

std::string LSEENDMetadata::encode() const {
  JsonBuilder object = JsonBuilder::object();
  for (const IntegerField& field : kLseendIntegerFields) {
    object.set(std::string(field.name), JsonBuilder::integer(this->*field.member));
    if (field.name == "chunkSize") {
      object.set(std::string(kLseendDurationKey),
                 JsonBuilder::number(static_cast<double>(frameDurationSeconds)));
    }
  }
  return object.serialize();
}

}  // namespace corvane
