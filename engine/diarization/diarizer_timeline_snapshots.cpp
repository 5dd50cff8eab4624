// The timeline's speaker slots (naming, adding, removing) and its session snapshots.
#include <stdexcept>
#include <utility>

#include "engine/diarization/diarizer_timeline.h"

namespace corvane {

DiarizerTimeline::DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config)
    : DiarizerTimeline(std::move(config)) {
  checkSnapshotFits(snapshot);
  takeSnapshotState(snapshot);
  if (!config_.storeSegments) return;
  for (const auto& [slot, speaker] : snapshot.speakers) {
    speakers_[slot] = std::make_shared<DiarizerSpeaker>(speaker);
  }
}

DiarizerTimeline::DiarizerTimeline(const ConfiguredSnapshot& configured)
    : DiarizerTimeline(configured.snapshot, configured.config) {}

DiarizerTimeline::Snapshot DiarizerTimeline::snapshot() const {
  std::lock_guard guard(lock_);
  Snapshot snapshot;
  for (const auto& [slot, speaker] : speakers_) snapshot.speakers[slot] = speaker->snapshot();
  const std::span<const float> stored = storedFinalized();
  snapshot.finalizedPredictions.assign(stored.begin(), stored.end());
  snapshot.tentativePredictions = tentative_;
  snapshot.numFinalizedFrames = finalizedCursorFrame_;
  snapshot.scratches = scratches_;
  return snapshot;
}

void DiarizerTimeline::restore(const Snapshot& snapshot, bool keepingCurrentSpeakers) {
  std::lock_guard guard(lock_);
  checkSnapshotFits(snapshot);
  takeSnapshotState(snapshot);
  for (const auto& [slot, speaker] : snapshot.speakers) {
    if (const auto current = speakers_.find(slot); current != speakers_.end()) {
      current->second->restore(speaker, keepingCurrentSpeakers);
    }
  }
  if (keepingCurrentSpeakers) return;
  std::erase_if(speakers_,
                [&](const auto& entry) { return !snapshot.speakers.contains(entry.first); });
}

void DiarizerTimeline::checkSnapshotFits(const Snapshot& snapshot) const {
  // A snapshot is the caller's to keep: one of another configuration would index the scratches
  // and the stored frames out of bounds.
  if (snapshot.scratches.size() != scratches_.size()) {
    throw std::invalid_argument("the snapshot's open segments do not match the speaker slots");
  }
  validatePredictions(snapshot.finalizedPredictions, snapshot.tentativePredictions);
}

void DiarizerTimeline::takeSnapshotState(const Snapshot& snapshot) {
  finalized_ = snapshot.finalizedPredictions;
  finalizedFront_ = 0;
  tentative_ = snapshot.tentativePredictions;
  finalizedCursorFrame_ = snapshot.numFinalizedFrames;
  scratches_ = snapshot.scratches;
}

std::optional<std::int64_t> DiarizerTimeline::chosenSlot(std::optional<std::int64_t> index) const {
  if (index) {
    if (*index < 0 || *index >= config_.numSpeakers) return std::nullopt;
    return index;
  }
  std::int64_t free = 0;
  for (const auto& entry : speakers_) {
    if (entry.first != free) break;
    ++free;
  }
  if (free >= config_.numSpeakers) return std::nullopt;
  return free;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::nameSpeaker(std::optional<std::string> name,
                                                               std::optional<std::int64_t> index) {
  std::lock_guard guard(lock_);
  const std::optional<std::int64_t> slot = chosenSlot(index);
  if (!slot) return nullptr;
  std::shared_ptr<DiarizerSpeaker>& speaker = speakers_[*slot];
  if (speaker) {
    speaker->rename(std::move(name));
  } else {
    speaker = std::make_shared<DiarizerSpeaker>(platform::Uuid::random(), *slot, std::move(name));
  }
  return speaker;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::addSpeaker(
    std::shared_ptr<DiarizerSpeaker> speaker, std::optional<std::int64_t> index,
    bool carryOverOpenSegment) {
  if (!speaker) return nullptr;
  std::lock_guard guard(lock_);
  const std::optional<std::int64_t> slot = chosenSlot(index);
  if (!slot) return nullptr;
  SegmentScratch& scratch = scratches_[static_cast<std::size_t>(*slot)];
  const auto current = speakers_.find(*slot);
  if (!carryOverOpenSegment) {
    scratch = SegmentScratch{};
  } else if (scratch.speaking && current != speakers_.end()) {
    if (auto open = current->second->popLastSegmentStartingAtOrAfter(scratch.startFrame)) {
      speaker->appendSegment(*open);
    }
  }
  speakers_[*slot] = speaker;
  speaker->setIndex(*slot);
  return speaker;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::removeSpeaker(std::int64_t index,
                                                                 bool resetScratch) {
  std::lock_guard guard(lock_);
  if (index < 0 || index >= config_.numSpeakers) return nullptr;
  if (resetScratch) scratches_[static_cast<std::size_t>(index)] = SegmentScratch{};
  const auto node = speakers_.extract(index);
  return node ? node.mapped() : nullptr;
}

}  // namespace corvane
