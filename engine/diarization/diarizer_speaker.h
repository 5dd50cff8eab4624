#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/diarization/diarizer_segment.h"
#include "platform/uuid/uuid.h"

namespace corvane {

// One speaker slot of a timeline with the segments found for it. Shared between the timeline
// and its readers (std::shared_ptr), and guarded by its own lock so a reader can inspect one
// speaker while the timeline works on another. Every member but `id` takes the lock, the name
// and the slot included, since a timeline may move or rename the speaker from another thread.
class DiarizerSpeaker {
 public:
  struct Snapshot {
    std::optional<std::string> name;
    std::int64_t index = 0;
    std::vector<DiarizerSegment> finalizedSegments;
    std::vector<DiarizerSegment> tentativeSegments;
  };

  DiarizerSpeaker(platform::Uuid id, std::int64_t index,
                  std::optional<std::string> name = std::nullopt);
  // A new identity carrying the snapshot's name, slot and segments.
  explicit DiarizerSpeaker(Snapshot snapshot);

  DiarizerSpeaker(const DiarizerSpeaker&) = delete;
  DiarizerSpeaker& operator=(const DiarizerSpeaker&) = delete;

  const platform::Uuid& id() const { return id_; }
  std::optional<std::string> name() const;
  std::int64_t index() const;
  void rename(std::optional<std::string> name);
  void setIndex(std::int64_t index);
  // The name, else "Speaker " and the slot.
  std::string displayName() const;

  std::vector<DiarizerSegment> finalizedSegments() const;
  std::vector<DiarizerSegment> tentativeSegments() const;
  void setFinalizedSegments(std::vector<DiarizerSegment> segments);
  void setTentativeSegments(std::vector<DiarizerSegment> segments);

  bool hasSegments() const;
  std::int64_t segmentCount() const;
  std::int64_t finalizedSegmentCount() const;
  std::int64_t tentativeSegmentCount() const;
  // The newest tentative segment, else the newest finalized one.
  std::optional<DiarizerSegment> lastSegment() const;
  float speechDuration() const;
  float finalizedSpeechDuration() const;
  float tentativeSpeechDuration() const;
  std::int64_t speechFrameCount() const;
  std::int64_t finalizedSpeechFrameCount() const;
  std::int64_t tentativeSpeechFrameCount() const;

  // Tentative segments join the finalized ones, marked finalized: a segment in the finalized
  // list that still says tentative would be dropped by readers that trust the flag.
  void finalizeSegments();
  void clearSegments();
  void restore(const Snapshot& snapshot, bool keepingName);
  Snapshot snapshot() const;
  // The timeline refills the tentative list every step: keeping its storage spares an
  // allocation per step.
  void clearTentativeSegments(bool keepingCapacity);
  // Into the named list whatever the segment's flag; appendSegment goes by the flag.
  void appendTentativeSegment(const DiarizerSegment& segment);
  void appendFinalizedSegment(const DiarizerSegment& segment);
  void appendSegment(const DiarizerSegment& segment);

  std::optional<DiarizerSegment> popLastTentativeSegment();
  std::optional<DiarizerSegment> popLastFinalizedSegment();
  std::optional<DiarizerSegment> popLastSegment(bool finalized);
  // The segment lastSegment names, removed.
  std::optional<DiarizerSegment> popLastSegment();
  // The segment lastSegment names, removed only when the predicate accepts it; a predicate that
  // throws leaves both lists as they were. The predicate runs under the speaker's lock and must
  // not call back into this speaker.
  std::optional<DiarizerSegment> popLastSegmentWhere(
      const std::function<bool(const DiarizerSegment&)>& predicate);
  std::optional<DiarizerSegment> popLastSegmentStartingAtOrAfter(std::int64_t frame);

 private:
  std::optional<DiarizerSegment> popLastSegmentLocked();

  mutable std::mutex lock_;
  const platform::Uuid id_;
  std::optional<std::string> name_;
  std::int64_t index_;
  std::vector<DiarizerSegment> finalizedSegments_;
  std::vector<DiarizerSegment> tentativeSegments_;
};

}  // namespace corvane
