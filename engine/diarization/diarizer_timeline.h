#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/diarization/diarizer_speaker.h"
#include "engine/diarization/diarizer_timeline_config.h"
#include "engine/diarization/diarizer_timeline_error.h"

namespace corvane {

// The speaker-activity timeline a streaming diarizer feeds: per model step a block of final
// frames, appended to the history, and a block of tentative frames, replaced at every step.
// Both become per-speaker segments kept by shared DiarizerSpeaker objects.
//
// Thread-safe: one plain mutex guards everything but the configuration; a speaker's own lock is
// taken after it, one speaker at a time. A caller that needs several steps as one takes the
// lock through withLock and works on the Locked view, which offers the forms that expect the
// lock held and reads the speakers and counters without taking it again.
class DiarizerTimeline {
 public:
  using SpeakerMap = std::map<std::int64_t, std::shared_ptr<DiarizerSpeaker>>;

  // The open-segment state of one slot between blocks: a run in progress (`speaking`, the
  // unmerged fields) or a closed segment that a run beginning soon enough may still extend
  // (`hasSegment`, the segment fields).
  struct SegmentScratch {
    static constexpr std::int64_t noFrame = std::numeric_limits<std::int64_t>::min();

    bool speaking = false;
    bool hasSegment = false;
    std::int64_t startFrame = noFrame;
    std::int64_t endFrame = noFrame;
    float activitySum = 0.0f;
    std::int64_t activeFrameCount = 0;
    std::int64_t unmergedStartFrame = noFrame;
    float unmergedActivitySum = 0.0f;
    std::int64_t unmergedActiveFrameCount = 0;

    friend bool operator==(const SegmentScratch&, const SegmentScratch&) = default;
  };

  struct Snapshot {
    std::map<std::int64_t, DiarizerSpeaker::Snapshot> speakers;
    std::vector<float> finalizedPredictions;
    std::vector<float> tentativePredictions;
    std::int64_t numFinalizedFrames = 0;
    std::vector<SegmentScratch> scratches;
  };

  struct ConfiguredSnapshot {
    DiarizerTimelineConfig config;
    Snapshot snapshot;
  };

  // Which speakers a caller keeps when it resets; turned by the caller into reset's flag or
  // resetKeepingSpeakers' predicate.
  enum class KeptOnReset {
    nothing,
    namedSpeakers,
    allSpeakers,
    speakersWithoutSegments,
    speakersWithSegments
  };

  class Locked;

  // Throws std::invalid_argument for a configuration the timeline cannot work with: fewer than
  // one slot, a frame length that is not a positive finite number, negative pads, minimums or
  // stored-frame limit.
  explicit DiarizerTimeline(DiarizerTimelineConfig config);
  // The session of `predictions` (or of both blocks) as rebuild makes it, keeping no speakers;
  // rebuild's error is thrown and no timeline made.
  DiarizerTimeline(DiarizerTimelineConfig config, std::span<const float> finalizedPredictions,
                   std::span<const float> tentativePredictions, bool finalize);
  DiarizerTimeline(DiarizerTimelineConfig config, std::span<const float> predictions,
                   bool finalize);
  // A session brought back from a snapshot, with new speaker objects (none when the
  // configuration stores no segments). A snapshot that does not fit the configuration (scratch
  // count, whole frames) throws as restore does.
  DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config);
  explicit DiarizerTimeline(const ConfiguredSnapshot& configured);

  DiarizerTimeline(const DiarizerTimeline&) = delete;
  DiarizerTimeline& operator=(const DiarizerTimeline&) = delete;

  // Runs `body` with the lock held; `body` gets the Locked view and must not call the timeline's
  // own locking members.
  template <typename Body>
  decltype(auto) withLock(Body&& body);

  const DiarizerTimelineConfig& config() const { return config_; }
  std::int64_t numSpeakers() const { return config_.numSpeakers; }

  std::vector<float> finalizedPredictions() const;
  std::vector<float> tentativePredictions() const;
  std::int64_t numFinalizedFrames() const;
  std::int64_t numTentativeFrames() const;
  std::int64_t numFrames() const;
  SpeakerMap speakers() const;
  bool hasSegments() const;
  float finalizedDuration() const;
  float tentativeDuration() const;
  float duration() const;

  // One model step: frame counts are the list lengths in whole frames, the frames numbered from
  // the timeline's cursor. Throws DiarizerTimelineError, leaving the timeline unchanged, for a
  // list that is not whole frames.
  DiarizerTimelineUpdate addPredictions(std::span<const float> finalizedPredictions,
                                        std::span<const float> tentativePredictions);
  // The same into `update`, reusing its storage: a step then allocates nothing once the lists
  // have grown to their working size.
  void addPredictions(std::span<const float> finalizedPredictions,
                      std::span<const float> tentativePredictions, DiarizerTimelineUpdate& update);
  DiarizerTimelineUpdate addChunk(const DiarizerChunkResult& chunk);
  void finalize();
  void reset(bool keepingSpeakers);
  // Clears the session and keeps the speakers the predicate accepts, their segments emptied.
  // The predicate runs with the timeline's lock held and must not call the timeline.
  void resetKeepingSpeakers(const std::function<bool(const DiarizerSpeaker&)>& predicate);
  // The whole session recomputed from complete prediction lists, numbered from frame 0.
  DiarizerTimelineUpdate rebuild(std::span<const float> finalizedPredictions,
                                 std::span<const float> tentativePredictions, bool keepingSpeakers,
                                 bool finalize);

  DiarizerTimeline::Snapshot snapshot() const;
  // Brings back the predictions, cursor and open segments of a snapshot taken from a timeline of
  // the same configuration, and the segments (and, unless keeping, the names) of the speakers at
  // its slots; speakers keep their identity. Throws std::invalid_argument for a snapshot whose
  // scratch count is not the slot count and DiarizerTimelineError for one whose lists are not
  // whole frames, leaving the timeline unchanged.
  void restore(const Snapshot& snapshot, bool keepingCurrentSpeakers);
  // The speaker at `index`, or at the lowest free slot, named (made when the slot is empty);
  // null for a slot outside the timeline or when none is free.
  std::shared_ptr<DiarizerSpeaker> nameSpeaker(std::optional<std::string> name,
                                               std::optional<std::int64_t> index);
  // Puts `speaker` at a slot chosen as nameSpeaker does, replacing whoever is there. Carrying
  // over hands the replaced speaker's open segment to the new one and keeps the slot's run going;
  // otherwise the slot starts afresh.
  std::shared_ptr<DiarizerSpeaker> addSpeaker(std::shared_ptr<DiarizerSpeaker> speaker,
                                              std::optional<std::int64_t> index,
                                              bool carryOverOpenSegment);
  std::shared_ptr<DiarizerSpeaker> removeSpeaker(std::int64_t index, bool resetScratch);

  // A stored value by absolute frame; NaN for a frame trimmed away or not held, or a slot outside
  // the timeline.
  float finalizedProbability(std::int64_t speakerIndex, std::int64_t frame) const;
  float tentativeProbability(std::int64_t speakerIndex, std::int64_t frame) const;

 private:
  friend class Locked;

  void checkSnapshotFits(const Snapshot& snapshot) const;
  void validatePredictions(std::span<const float> finalizedPredictions,
                           std::span<const float> tentativePredictions) const;
  void takeSnapshotState(const Snapshot& snapshot);
  std::optional<std::int64_t> chosenSlot(std::optional<std::int64_t> index) const;
  std::span<const float> storedFinalized() const {
    return std::span<const float>(finalized_).subspan(finalizedFront_);
  }

  mutable std::mutex lock_;
  const DiarizerTimelineConfig config_;
  SpeakerMap speakers_;
  // The stored finalized values begin at finalizedFront_: trimming moves the front and the
  // storage is compacted only once the dead part outgrows the live one, so a bounded history
  // costs no copy per step.
  std::vector<float> finalized_;
  std::size_t finalizedFront_ = 0;
  std::vector<float> tentative_;
  std::int64_t finalizedCursorFrame_ = 0;
  std::vector<SegmentScratch> scratches_;
};

// The timeline with its lock held: the forms a caller uses to do several steps as one, and the
// speakers and counters read without taking the lock again. Only withLock makes one.
class DiarizerTimeline::Locked {
 public:
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  const DiarizerTimelineConfig& config() const { return timeline_.config_; }
  const SpeakerMap& speakers() const { return timeline_.speakers_; }
  std::int64_t numFinalizedFrames() const { return timeline_.finalizedCursorFrame_; }
  std::int64_t numTentativeFrames() const;
  std::span<const float> finalizedPredictions() const { return timeline_.storedFinalized(); }
  std::span<const float> tentativePredictions() const { return timeline_.tentative_; }
  const std::vector<SegmentScratch>& scratches() const { return timeline_.scratches_; }
  bool hasSegments() const;

  // Throws DiarizerTimelineError, changing nothing, for a list that is not whole frames or a
  // frame count that does not match its list.
  DiarizerTimelineUpdate applyChunk(const DiarizerChunkResult& chunk);
  void applyChunk(const DiarizerChunkResult& chunk, DiarizerTimelineUpdate& update);
  // Makes the tentative frames and segments final and closes the session's open segments: what
  // comes after starts afresh instead of emitting them again.
  void finalizeUnlocked();
  void resetUnlocked(bool keepingSpeakers);
  DiarizerTimelineUpdate rebuild(std::span<const float> finalizedPredictions,
                                 std::span<const float> tentativePredictions, bool keepingSpeakers,
                                 bool finalize);
  // Segments of one block whose first frame is the cursor: a finalized block advances the open
  // state, a tentative one reads it and reports what is open at its end.
  void detectSegments(std::span<const float> predictions, bool isFinalized, bool closeOpenSegments,
                      std::vector<DiarizerSegment>& finalizedSegments,
                      std::vector<DiarizerSegment>& tentativeSegments);
  void trimFinalizedPredictions();
  void validatePredictions(std::span<const float> finalizedPredictions,
                           std::span<const float> tentativePredictions) const {
    timeline_.validatePredictions(finalizedPredictions, tentativePredictions);
  }

 private:
  friend class DiarizerTimeline;
  explicit Locked(DiarizerTimeline& timeline) : timeline_(timeline) {}

  void applyBlocks(std::span<const float> finalizedPredictions,
                   std::span<const float> tentativePredictions, DiarizerTimelineUpdate& update);
  void emitSegment(std::int64_t slot, std::int64_t startFrame, std::int64_t endFrame,
                   float activitySum, std::int64_t activeFrameCount, bool finalized,
                   std::vector<DiarizerSegment>& finalizedSegments,
                   std::vector<DiarizerSegment>& tentativeSegments);
  void clearSession();

  DiarizerTimeline& timeline_;
};

template <typename Body>
decltype(auto) DiarizerTimeline::withLock(Body&& body) {
  std::lock_guard guard(lock_);
  Locked locked(*this);
  return std::forward<Body>(body)(locked);
}

}  // namespace corvane
