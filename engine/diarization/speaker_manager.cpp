#include "engine/diarization/speaker_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/diarization/diarization_log.h"
#include "engine/diarization/diarization_vector_math.h"
#include "engine/diarization/speaker_utilities.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

bool allFinite(std::span<const float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

SpeakerManager::SpeakerManager(float speakerThreshold, float embeddingThreshold,
                               float minSpeechDuration, float minEmbeddingUpdateDuration)
    : speakerThreshold(speakerThreshold),
      embeddingThreshold(embeddingThreshold),
      minSpeechDuration(minSpeechDuration),
      minEmbeddingUpdateDuration(minEmbeddingUpdateDuration) {}

std::vector<SpeakerManager::SpeakerDistance> SpeakerManager::distancesToEverySpeaker(
    std::span<const float> embedding) const {
  std::vector<SpeakerDistance> records;
  std::vector<std::span<const float>> embeddings;
  records.reserve(speakerDatabase_.size());
  embeddings.reserve(speakerDatabase_.size());
  for (const auto& [id, speaker] : speakerDatabase_) {
    records.push_back({&id, 0.0f});
    embeddings.emplace_back(speaker.currentEmbedding);
  }
  std::vector<float> distances(embeddings.size());
  SpeakerUtilities::cosineDistances(embedding, embeddings, distances);
  for (std::size_t i = 0; i < records.size(); ++i) records[i].distance = distances[i];
  return records;
}

SpeakerMatch SpeakerManager::findClosestSpeakerInDatabase(std::span<const float> embedding) const {
  SpeakerMatch closest{std::nullopt, std::numeric_limits<float>::infinity()};
  const std::string* closestId = nullptr;
  for (const SpeakerDistance& record : distancesToEverySpeaker(embedding)) {
    if (record.distance < closest.distance) {
      closest.distance = record.distance;
      closestId = record.id;
    }
  }
  if (closestId != nullptr) closest.id = *closestId;
  return closest;
}

std::optional<Speaker> SpeakerManager::assignSpeaker(std::span<const float> embedding,
                                                     float speechDuration, float /*confidence*/,
                                                     std::optional<float> threshold,
                                                     std::optional<std::string> /*newName*/) {
  if (embedding.size() != embeddingSize) {
    speakerManagerLog().error("Invalid embedding size: " +
                              platform::text::integerText(embedding.size()));
    return std::nullopt;
  }
  // A value that is not finite would enrol a speaker whose embedding is all NaN.
  if (!allFinite(embedding)) {
    speakerManagerLog().error("Embedding contains NaN or Inf");
    return std::nullopt;
  }
  const std::vector<float> normalized = l2Normalize(embedding);
  const float limit = threshold.value_or(speakerThreshold);
  const SpeakerMatch closest = findClosestSpeakerInDatabase(normalized);
  if (closest.id && closest.distance < limit) {
    updateExistingSpeaker(*closest.id, normalized, speechDuration, closest.distance);
    return getSpeaker(*closest.id);
  }
  if (!(speechDuration >= minSpeechDuration)) {
    speakerManagerLog().debug("Audio segment too short (" + diarizationFloatText(speechDuration) +
                              "s) to create new speaker");
    return std::nullopt;
  }
  if (nextSpeakerId_ == std::numeric_limits<std::int64_t>::max()) {
    speakerManagerLog().error("No speaker id is left to enrol a new speaker");
    return std::nullopt;
  }
  const std::int64_t number = nextSpeakerId_;
  const std::string id = platform::text::integerText(number);
  nextSpeakerId_ = number + 1;
  highestSpeakerId_ = std::max(highestSpeakerId_, number);
  Speaker speaker(id, "Speaker " + id, normalized, speechDuration);
  speaker.addRawEmbedding(
      RawEmbedding(platform::Uuid::random(), normalized, std::chrono::system_clock::now()));
  speakerDatabase_.insert_or_assign(id, std::move(speaker));
  speakerManagerLog().info("Created new speaker " + id + " (distance to closest: " +
                           diarizationFloatText(closest.distance) + ")");
  return getSpeaker(id);
}

void SpeakerManager::updateExistingSpeaker(const std::string& id, std::span<const float> embedding,
                                           float segmentDuration, float distance) {
  const auto found = speakerDatabase_.find(id);
  if (found == speakerDatabase_.end()) {
    speakerManagerLog().error("Speaker " + id + " not found in database");
    return;
  }
  Speaker& speaker = found->second;
  if (distance < embeddingThreshold) {
    float squares = 0.0f;
    for (const float value : embedding) squares += value * value;
    if (squares > 0.01f) {
      speaker.updateMainEmbedding(segmentDuration, embedding, platform::Uuid::random(), 0.9f);
    }
    return;
  }
  speaker.duration += segmentDuration;
  speaker.updatedAt = std::chrono::system_clock::now();
}

SpeakerMatch SpeakerManager::findSpeaker(std::span<const float> with,
                                         std::optional<float> threshold) const {
  const SpeakerMatch closest = findClosestSpeakerInDatabase(with);
  if (closest.id && closest.distance <= threshold.value_or(speakerThreshold)) return closest;
  return {std::nullopt, std::numeric_limits<float>::infinity()};
}

std::vector<SpeakerMatch> SpeakerManager::findMatchingSpeakers(
    std::span<const float> with, std::optional<float> threshold) const {
  const float limit = threshold.value_or(speakerThreshold);
  std::vector<SpeakerMatch> matches;
  for (const SpeakerDistance& record : distancesToEverySpeaker(with)) {
    if (record.distance <= limit) matches.push_back({*record.id, record.distance});
  }
  std::stable_sort(
      matches.begin(), matches.end(),
      [](const SpeakerMatch& a, const SpeakerMatch& b) { return a.distance < b.distance; });
  return matches;
}

std::vector<std::string> SpeakerManager::findSpeakers(
    const std::function<bool(const Speaker&)>& where) const {
  std::vector<std::string> ids;
  for (const auto& [id, speaker] : speakerDatabase_) {
    if (where(speaker)) ids.push_back(id);
  }
  return ids;
}

void SpeakerManager::recountSpeakerIds() {
  highestSpeakerId_ = 0;
  for (const auto& [id, speaker] : speakerDatabase_) {
    if (const auto number = numericSpeakerId(id)) {
      highestSpeakerId_ = std::max(highestSpeakerId_, *number);
    }
  }
  nextSpeakerId_ = highestSpeakerId_ == std::numeric_limits<std::int64_t>::max()
                       ? highestSpeakerId_
                       : highestSpeakerId_ + 1;
}

void SpeakerManager::noteNumericId(const std::string& id) {
  const auto number = numericSpeakerId(id);
  if (!number) return;
  highestSpeakerId_ = std::max(highestSpeakerId_, *number);
  // At the limit the next id saturates and assignSpeaker enrols no one.
  const std::int64_t following =
      *number == std::numeric_limits<std::int64_t>::max() ? *number : *number + 1;
  nextSpeakerId_ = std::max(nextSpeakerId_, following);
}

void SpeakerManager::reset(bool keepIfPermanent) {
  if (keepIfPermanent) {
    std::erase_if(speakerDatabase_, [](const auto& entry) { return !entry.second.isPermanent; });
    recountSpeakerIds();
  } else {
    speakerDatabase_.clear();
    nextSpeakerId_ = 1;
    highestSpeakerId_ = 0;
  }
  speakerManagerLog().info("Speaker database reset");
}

void SpeakerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers,
                                             SpeakerInitializationMode mode,
                                             bool preserveIfPermanent) {
  using Mode = SpeakerInitializationMode;
  if (mode == Mode::reset) reset(preserveIfPermanent);
  for (const Speaker& incoming : speakers) {
    const std::string& id = incoming.id;
    if (incoming.currentEmbedding.size() != embeddingSize) {
      speakerManagerLog().warning("Skipping speaker " + id + " - invalid embedding size: " +
                                  platform::text::integerText(incoming.currentEmbedding.size()));
      continue;
    }
    const auto stored = speakerDatabase_.find(id);
    if (stored == speakerDatabase_.end()) {
      speakerDatabase_.insert_or_assign(id, incoming);
    } else if (mode == Mode::reset || mode == Mode::overwrite) {
      if (stored->second.isPermanent && preserveIfPermanent) {
        speakerManagerLog().warning("Failed to overwrite Speaker " + id +
                                    " because it is permanent. Skipping");
        continue;
      }
      speakerManagerLog().warning("Speaker " + id +
                                  " is already initialized. Overwriting old speaker.");
      stored->second = incoming;
    } else if (mode == Mode::merge) {
      if (stored->second.isPermanent && preserveIfPermanent) {
        speakerManagerLog().warning("Failed to merge Speaker " + id + " into Speaker " +
                                    stored->second.id +
                                    " because the existing speaker is permanent. Skipping");
        continue;
      }
      speakerManagerLog().warning("Speaker " + id +
                                  " is already initialized. Merging with old speaker.");
      stored->second.mergeWith(incoming, incoming.name);
    } else {
      speakerManagerLog().warning("Speaker " + id +
                                  " is already initialized. Skipping new speaker.");
      continue;
    }
    speakerManagerLog().info("Initialized known speaker: " + id + " with " +
                             platform::text::integerText(incoming.rawEmbeddings.size()) +
                             " raw embeddings");
  }
  recountSpeakerIds();
  speakerManagerLog().info(
      "Initialized with " + platform::text::integerText(speakerDatabase_.size()) +
      " known speakers, next ID will be: " + platform::text::integerText(nextSpeakerId_));
}

void SpeakerManager::upsertSpeaker(const Speaker& speaker) {
  upsertSpeaker(speaker.id, speaker.name, speaker.currentEmbedding, speaker.duration,
                speaker.rawEmbeddings, speaker.updateCount, speaker.createdAt, speaker.updatedAt,
                speaker.isPermanent);
}

void SpeakerManager::upsertSpeaker(const std::string& id, const std::optional<std::string>& name,
                                   std::span<const float> currentEmbedding, float duration,
                                   std::vector<RawEmbedding> rawEmbeddings,
                                   std::int64_t updateCount, std::optional<SpeakerDate> createdAt,
                                   std::optional<SpeakerDate> updatedAt, bool isPermanent) {
  const auto stored = speakerDatabase_.find(id);
  if (stored == speakerDatabase_.end()) {
    Speaker speaker(id, name.value_or(id), currentEmbedding, duration, createdAt, updatedAt,
                    isPermanent);
    speaker.rawEmbeddings = std::move(rawEmbeddings);
    speaker.updateCount = updateCount;
    speakerDatabase_.insert_or_assign(id, std::move(speaker));
    noteNumericId(id);
    speakerManagerLog().info("Inserted new speaker: " + id);
    return;
  }
  Speaker& speaker = stored->second;
  speaker.currentEmbedding.assign(currentEmbedding.begin(), currentEmbedding.end());
  speaker.duration = duration;
  speaker.rawEmbeddings = std::move(rawEmbeddings);
  speaker.updateCount = updateCount;
  speaker.updatedAt = updatedAt.value_or(std::chrono::system_clock::now());
  if (name) speaker.name = *name;
  if (isPermanent) speaker.isPermanent = true;
  speakerManagerLog().info("Updated existing speaker: " + id);
}

std::vector<std::string> SpeakerManager::speakerIds() const {
  std::vector<std::string> ids;
  ids.reserve(speakerDatabase_.size());
  for (const auto& [id, speaker] : speakerDatabase_) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<Speaker> SpeakerManager::getSpeakerList() const {
  std::vector<Speaker> speakers;
  speakers.reserve(speakerDatabase_.size());
  for (const auto& [id, speaker] : speakerDatabase_) speakers.push_back(speaker);
  return speakers;
}

std::optional<Speaker> SpeakerManager::getSpeaker(const std::string& id) const {
  const auto found = speakerDatabase_.find(id);
  if (found == speakerDatabase_.end()) return std::nullopt;
  return found->second;
}

}  // namespace corvane
