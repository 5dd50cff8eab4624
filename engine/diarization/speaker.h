#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/uuid/uuid.h"

namespace corvane {

using SpeakerDate = std::chrono::system_clock::time_point;

// One segment embedding in a speaker's history, unit length when made by the constructor.
struct RawEmbedding {
  platform::Uuid segmentId;
  std::vector<float> embedding;
  SpeakerDate timestamp;

  RawEmbedding(platform::Uuid segmentId, std::span<const float> embedding, SpeakerDate timestamp);
  // As stored, without normalising again.
  static RawEmbedding stored(platform::Uuid segmentId, std::vector<float> embedding,
                             SpeakerDate timestamp);

 private:
  RawEmbedding() = default;
};

struct SendableSpeaker;

// A known voice: its unit-length main embedding and a history of at most
// `Speaker::maxRawEmbeddings` segment embeddings it was built from. Equal by id alone.
struct Speaker {
  static constexpr std::size_t maxRawEmbeddings = 50;

  std::string id;
  std::string name;
  std::vector<float> currentEmbedding;
  float duration = 0.0f;
  SpeakerDate createdAt;
  SpeakerDate updatedAt;
  std::int64_t updateCount = 1;
  std::vector<RawEmbedding> rawEmbeddings;
  bool isPermanent = false;

  // An absent id becomes a new random UUID's text and an absent name the id; the embedding is
  // stored unit length; absent dates take the current time.
  Speaker(std::optional<std::string> id, std::optional<std::string> name,
          std::span<const float> currentEmbedding, float duration,
          std::optional<SpeakerDate> createdAt = std::nullopt,
          std::optional<SpeakerDate> updatedAt = std::nullopt, bool isPermanent = false);

  // Folds one segment's embedding in: into the history, then blended into the main embedding
  // with weight `alpha` for the old. An embedding with too little energy, or a value that is not
  // finite, changes nothing.
  void updateMainEmbedding(float duration, std::span<const float> embedding,
                           platform::Uuid segmentId, float alpha);
  // Appends to the history (dropping the oldest when full) and recomputes the main embedding.
  void addRawEmbedding(const RawEmbedding& entry);
  // The main embedding as the unit-length mean of the history's entries as long as the first.
  void recalculateMainEmbedding();
  std::optional<RawEmbedding> removeRawEmbedding(const platform::Uuid& segmentId);
  // Takes in the other speaker's history, duration and updates; keeps the newest entries when
  // the history overflows.
  void mergeWith(const Speaker& other, std::optional<std::string> keepName = std::nullopt);
  SendableSpeaker toSendable() const;

  friend bool operator==(const Speaker& a, const Speaker& b) { return a.id == b.id; }
};

// A speaker without its history, with an integer id, for handing to callers. Equal by id and name.
struct SendableSpeaker {
  std::int64_t id = 0;
  std::string name;
  float duration = 0.0f;
  std::vector<float> mainEmbedding;
  SpeakerDate createdAt;
  SpeakerDate updatedAt;

  // `name`, or "Speaker #<id>" when the name is empty.
  std::string label() const;

  friend bool operator==(const SendableSpeaker& a, const SendableSpeaker& b) {
    return a.id == b.id && a.name == b.name;
  }
};

inline const std::vector<float>& rawEmbeddingValues(const RawEmbedding& entry) {
  return entry.embedding;
}

// Keeps the newest `capacity` entries, newest first (equal times in their order), when there are
// more; otherwise leaves the list as it is.
void keepNewestRawEmbeddings(std::vector<RawEmbedding>& entries, std::size_t capacity);

// The integer an id spells in full: an optional "+" or "-", then only digits, within 64 bits.
std::optional<std::int64_t> numericSpeakerId(const std::string& id);

enum class SpeakerInitializationMode { reset, merge, overwrite, skip };

}  // namespace corvane

template <>
struct std::hash<corvane::Speaker> {
  std::size_t operator()(const corvane::Speaker& speaker) const noexcept {
    return std::hash<std::string>{}(speaker.id);
  }
};

template <>
struct std::hash<corvane::SendableSpeaker> {
  std::size_t operator()(const corvane::SendableSpeaker& speaker) const noexcept {
    return std::hash<std::int64_t>{}(speaker.id);
  }
};
