#include "engine/diarization/speaker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/diarization/diarization_log.h"
#include "engine/diarization/diarization_vector_math.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

// Below this energy an embedding carries no voice: it is silence or a failed extraction.
bool hasSpeakerEnergy(std::span<const float> embedding) {
  float squares = 0.0f;
  for (const float value : embedding) squares += value * value;
  return squares > 0.01f;
}

// An infinite value passes the energy test yet would turn the main embedding into NaN.
bool isUsableEmbedding(std::span<const float> embedding) {
  if (!std::all_of(embedding.begin(), embedding.end(), [](float v) { return std::isfinite(v); })) {
    diarizationLog().warning("A speaker embedding with a value that is not finite was ignored");
    return false;
  }
  return hasSpeakerEnergy(embedding);
}

}  // namespace

RawEmbedding::RawEmbedding(platform::Uuid segmentId, std::span<const float> embedding,
                           SpeakerDate timestamp)
    : segmentId(segmentId), embedding(l2Normalize(embedding)), timestamp(timestamp) {}

RawEmbedding RawEmbedding::stored(platform::Uuid segmentId, std::vector<float> embedding,
                                  SpeakerDate timestamp) {
  RawEmbedding entry;
  entry.segmentId = segmentId;
  entry.embedding = std::move(embedding);
  entry.timestamp = timestamp;
  return entry;
}

Speaker::Speaker(std::optional<std::string> id, std::optional<std::string> name,
                 std::span<const float> currentEmbedding, float duration,
                 std::optional<SpeakerDate> createdAt, std::optional<SpeakerDate> updatedAt,
                 bool isPermanent)
    : id(id ? std::move(*id) : platform::Uuid::random().uuidString()),
      name(name ? std::move(*name) : this->id),
      currentEmbedding(l2Normalize(currentEmbedding)),
      duration(duration),
      isPermanent(isPermanent) {
  const SpeakerDate now = std::chrono::system_clock::now();
  this->createdAt = createdAt.value_or(now);
  this->updatedAt = updatedAt.value_or(now);
}

void Speaker::updateMainEmbedding(float segmentDuration, std::span<const float> embedding,
                                  platform::Uuid segmentId, float alpha) {
  if (!isUsableEmbedding(embedding)) return;
  const std::vector<float> normalized = l2Normalize(embedding);
  addRawEmbedding(RawEmbedding(segmentId, normalized, std::chrono::system_clock::now()));
  if (currentEmbedding.size() == normalized.size()) {
    for (std::size_t i = 0; i < normalized.size(); ++i) {
      currentEmbedding[i] = alpha * currentEmbedding[i] + (1.0f - alpha) * normalized[i];
    }
    currentEmbedding = l2Normalize(currentEmbedding);
  }
  duration += segmentDuration;
  updatedAt = std::chrono::system_clock::now();
  ++updateCount;
}

void Speaker::addRawEmbedding(const RawEmbedding& entry) {
  if (!isUsableEmbedding(entry.embedding)) return;
  if (rawEmbeddings.size() >= maxRawEmbeddings) rawEmbeddings.erase(rawEmbeddings.begin());
  rawEmbeddings.push_back(entry);
  recalculateMainEmbedding();
}

void Speaker::recalculateMainEmbedding() {
  auto mean = unitMeanOfFirstWidth(rawEmbeddings, rawEmbeddingValues);
  if (!mean) return;
  currentEmbedding = std::move(*mean);
  updatedAt = std::chrono::system_clock::now();
}

std::optional<RawEmbedding> Speaker::removeRawEmbedding(const platform::Uuid& segmentId) {
  const auto found =
      std::find_if(rawEmbeddings.begin(), rawEmbeddings.end(),
                   [&](const RawEmbedding& entry) { return entry.segmentId == segmentId; });
  if (found == rawEmbeddings.end()) return std::nullopt;
  RawEmbedding removed = *found;
  rawEmbeddings.erase(found);
  recalculateMainEmbedding();
  return removed;
}

void Speaker::mergeWith(const Speaker& other, std::optional<std::string> keepName) {
  std::vector<RawEmbedding> combined = rawEmbeddings;
  combined.insert(combined.end(), other.rawEmbeddings.begin(), other.rawEmbeddings.end());
  keepNewestRawEmbeddings(combined, maxRawEmbeddings);
  rawEmbeddings = std::move(combined);
  duration += other.duration;
  if (keepName) name = std::move(*keepName);
  recalculateMainEmbedding();
  updatedAt = std::chrono::system_clock::now();
  updateCount += other.updateCount;
}

SendableSpeaker Speaker::toSendable() const {
  SendableSpeaker sendable;
  if (const auto decimal = numericSpeakerId(id)) {
    sendable.id = *decimal;
  } else {
    // Clearing the sign bit keeps the hash non-negative without negating INT64_MIN.
    sendable.id = static_cast<std::int64_t>(
        std::hash<std::string>{}(id) &
        static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()));
  }
  sendable.name = name;
  sendable.duration = duration;
  sendable.mainEmbedding = currentEmbedding;
  sendable.createdAt = createdAt;
  sendable.updatedAt = updatedAt;
  return sendable;
}

void keepNewestRawEmbeddings(std::vector<RawEmbedding>& entries, std::size_t capacity) {
  if (entries.size() <= capacity) return;
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp > b.timestamp; });
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(capacity), entries.end());
}

std::optional<std::int64_t> numericSpeakerId(const std::string& id) {
  std::string_view digits = id;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    // from_chars would take a second sign after the first.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string SendableSpeaker::label() const {
  return name.empty() ? "Speaker #" + platform::text::integerText(id) : name;
}

}  // namespace corvane
