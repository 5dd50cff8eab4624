#include "app/history/transcription_clip.h"

#include <string_view>

#include "platform/json/json.h"

namespace sayl {
namespace {

using platform::json::JsonBuilder;
using platform::json::JsonValue;

// The reference date of clip times, 2001-01-01 00:00:00 UTC, in seconds since 1970.
constexpr double kReferenceDateSince1970 = 978'307'200;

// A key that may be missing or null reads as absent; any other non-string makes the clip
// unreadable.
bool readOptionalText(const JsonValue& value, std::optional<std::string>& into) {
  if (value.isAbsent() || value.isNull()) return true;
  into = value.asString();
  return into.has_value();
}

std::optional<TranscriptionClip> decodeClip(const JsonValue& object) {
  if (!object.isObject()) return std::nullopt;
  const std::optional<std::string> idText = object["id"].asString();
  const std::optional<std::string> text = object["text"].asString();
  const std::optional<double> createdAt = object["createdAt"].asDouble();
  const std::optional<double> duration = object["duration"].asDouble();
  if (!idText || !text || !createdAt || !duration) return std::nullopt;
  const std::optional<platform::Uuid> id = platform::Uuid::fromString(*idText);
  if (!id) return std::nullopt;
  TranscriptionClip clip{*id,
                         *text,
                         std::nullopt,
                         std::nullopt,
                         dateFromSecondsSince1970(*createdAt + kReferenceDateSince1970),
                         *duration};
  if (!readOptionalText(object["enhancedText"], clip.enhancedText) ||
      !readOptionalText(object["enhancementMode"], clip.enhancementMode)) {
    return std::nullopt;
  }
  return clip;
}

}  // namespace

std::string encodeTranscriptionClips(const std::vector<TranscriptionClip>& clips) {
  JsonBuilder array = JsonBuilder::array();
  for (const TranscriptionClip& clip : clips) {
    JsonBuilder object = JsonBuilder::object();
    object.set("id", JsonBuilder::string(clip.id.uuidString()));
    object.set("text", JsonBuilder::string(clip.text));
    if (clip.enhancedText) object.set("enhancedText", JsonBuilder::string(*clip.enhancedText));
    if (clip.enhancementMode) {
      object.set("enhancementMode", JsonBuilder::string(*clip.enhancementMode));
    }
    object.set("createdAt",
               JsonBuilder::number(secondsSince1970(clip.createdAt) - kReferenceDateSince1970));
    object.set("duration", JsonBuilder::number(clip.duration));
    array.append(std::move(object));
  }
  return array.serialize();
}

std::optional<std::vector<TranscriptionClip>> decodeTranscriptionClips(
    std::span<const std::uint8_t> bytes) {
  try {
    const auto document = platform::json::JsonDocument::parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const JsonValue root = document.root();
    if (!root.isArray()) return std::nullopt;
    std::vector<TranscriptionClip> clips;
    for (const JsonValue& element : root.elements()) {
      std::optional<TranscriptionClip> clip = decodeClip(element);
      if (!clip) return std::nullopt;
      clips.push_back(std::move(*clip));
    }
    return clips;
  } catch (const platform::json::JsonError&) {
    return std::nullopt;
  }
}

}  // namespace sayl
