#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/diarization/speaker.h"

namespace corvane {

struct MergeablePair {
  std::string speakerToMerge;
  std::string destination;

  friend bool operator==(const MergeablePair&, const MergeablePair&) = default;
};

struct GlobalSpeakerStats {
  std::int64_t totalSpeakers = 0;
  float totalDuration = 0.0f;
  float averageConfidence = 0.0f;  // mean update count over ten, at most 1
  std::int64_t speakersWithHistory = 0;
};

struct SpeakerMatch {
  std::optional<std::string> id;
  float distance = 0.0f;
};

// The diarizer's in-memory speaker database: records by id, matching of new segment embeddings
// to the closest known speaker, enrolment of new ones and bulk loading. A plain value: copies
// are independent, and its owner serialises mutation.
class SpeakerManager {
 public:
  // The only embedding length assignment and bulk loading accept.
  static constexpr std::size_t embeddingSize = 256;

  float speakerThreshold;            // a match is closer than this
  float embeddingThreshold;          // a match closer than this refines the speaker's embedding
  float minSpeechDuration;           // seconds a segment needs to enrol a new speaker
  float minEmbeddingUpdateDuration;  // kept as a setting; nothing here reads it

  SpeakerManager(float speakerThreshold, float embeddingThreshold, float minSpeechDuration,
                 float minEmbeddingUpdateDuration);

  // The matched or newly enrolled speaker as now stored; nothing for an embedding that is not
  // `embeddingSize` long or holds a value that is not finite, or a new voice too short to enrol.
  std::optional<Speaker> assignSpeaker(std::span<const float> embedding, float speechDuration,
                                       float confidence = 1.0f,
                                       std::optional<float> speakerThreshold = std::nullopt,
                                       std::optional<std::string> newName = std::nullopt);
  SpeakerMatch findSpeaker(std::span<const float> with,
                           std::optional<float> speakerThreshold = std::nullopt) const;
  std::vector<SpeakerMatch> findMatchingSpeakers(
      std::span<const float> with, std::optional<float> speakerThreshold = std::nullopt) const;
  std::vector<std::string> findSpeakers(const std::function<bool(const Speaker&)>& where) const;

  void initializeKnownSpeakers(const std::vector<Speaker>& speakers, SpeakerInitializationMode mode,
                               bool preserveIfPermanent);
  void reset(bool keepIfPermanent);
  void upsertSpeaker(const Speaker& speaker);
  void upsertSpeaker(const std::string& id, const std::optional<std::string>& name,
                     std::span<const float> currentEmbedding, float duration,
                     std::vector<RawEmbedding> rawEmbeddings, std::int64_t updateCount,
                     std::optional<SpeakerDate> createdAt, std::optional<SpeakerDate> updatedAt,
                     bool isPermanent);

  bool hasSpeaker(const std::string& id) const { return speakerDatabase_.contains(id); }
  std::size_t speakerCount() const { return speakerDatabase_.size(); }
  // Ids in string order ("10" before "2").
  std::vector<std::string> speakerIds() const;
  std::vector<std::string> getCurrentSpeakerNames() const { return speakerIds(); }
  const std::map<std::string, Speaker>& getAllSpeakers() const { return speakerDatabase_; }
  std::vector<Speaker> getSpeakerList() const;
  std::optional<Speaker> getSpeaker(const std::string& id) const;

  // Maintenance. None of it moves the numbering of new speakers.
  void makeSpeakerPermanent(const std::string& id);
  void revokePermanence(const std::string& from);
  void resetPermanentFlags();
  std::vector<std::string> permanentSpeakerIds() const;
  // Pairs closer than the threshold; a permanent speaker is always the destination, otherwise
  // the one first in map order. Nothing is merged.
  std::vector<MergeablePair> findMergeablePairs(std::optional<float> speakerThreshold,
                                                bool excludeIfBothPermanent) const;
  void mergeSpeaker(const std::string& source, const std::string& into,
                    std::optional<std::string> mergedName, bool stopIfPermanent);
  void removeSpeaker(const std::string& id, bool keepIfPermanent);
  void removeSpeakersInactive(SpeakerDate since, bool keepIfPermanent);
  void removeSpeakersInactive(double forSeconds, bool keepIfPermanent);
  void removeSpeakers(const std::function<bool(const Speaker&)>& where, bool keepIfPermanent);
  void removeSpeakers(const std::function<bool(const Speaker&)>& where) {
    removeSpeakers(where, true);
  }
  // Moves one segment's raw embedding between histories without recomputing either speaker.
  bool reassignSegment(const platform::Uuid& segmentId, const std::string& from,
                       const std::string& to);
  GlobalSpeakerStats getGlobalSpeakerStats() const;

  // The closest record by cosine distance; the first of equals in map order.
  SpeakerMatch findClosestSpeakerInDatabase(std::span<const float> embedding) const;
  // Refines a matched speaker when the distance is under `embeddingThreshold`, else only adds
  // the segment's duration.
  void updateExistingSpeaker(const std::string& id, std::span<const float> embedding,
                             float segmentDuration, float distance);

 private:
  std::map<std::string, Speaker> speakerDatabase_;
  struct SpeakerDistance {
    const std::string* id;
    float distance;
  };
  // Each record's id and the cosine distance to its embedding, in map order: one walk of the
  // map, then one batched pass over the embeddings.
  std::vector<SpeakerDistance> distancesToEverySpeaker(std::span<const float> embedding) const;
  // Keeps the next id above every numeric id held, saturating at the 64-bit limit.
  void noteNumericId(const std::string& id);
  void recountSpeakerIds();

  std::int64_t nextSpeakerId_ = 1;
  std::int64_t highestSpeakerId_ = 0;
};

}  // namespace corvane
