#include "engine/diarization/speaker_manager.h"

#include <algorithm>
#include <chrono>

#include "engine/diarization/diarization_log.h"
#include "engine/diarization/speaker_utilities.h"
#include "platform/clock/clock.h"
#include "platform/text/number_text.h"

namespace corvane {
void SpeakerManager::makeSpeakerPermanent(const std::string& id) {
  const auto found = speakerDatabase_.find(id);
  if (found == speakerDatabase_.end()) {
    speakerManagerLog().warning("Failed to mark speaker " + id +
                                " as permanent (speaker not found).");
    return;
  }
  speakerManagerLog().info("Marking speaker " + id + " as permanent.");
  found->second.isPermanent = true;
}

void SpeakerManager::revokePermanence(const std::string& from) {
  const auto found = speakerDatabase_.find(from);
  if (found == speakerDatabase_.end()) {
    speakerManagerLog().warning("Failed to revoke permanence from speaker " + from +
                                " (speaker not found).");
    return;
  }
  speakerManagerLog().info("Revoking permanence from speaker " + from + ".");
  found->second.isPermanent = false;
}

void SpeakerManager::resetPermanentFlags() {
  for (auto& [id, speaker] : speakerDatabase_) speaker.isPermanent = false;
}

std::vector<std::string> SpeakerManager::permanentSpeakerIds() const {
  std::vector<std::string> ids = findSpeakers([](const Speaker& s) { return s.isPermanent; });
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<MergeablePair> SpeakerManager::findMergeablePairs(std::optional<float> threshold,
                                                              bool excludeIfBothPermanent) const {
  const float limit = threshold.value_or(speakerThreshold);
  std::vector<const Speaker*> speakers;
  speakers.reserve(speakerDatabase_.size());
  for (const auto& [id, speaker] : speakerDatabase_) speakers.push_back(&speaker);
  std::vector<MergeablePair> pairs;
  for (std::size_t i = 0; i < speakers.size(); ++i) {
    for (std::size_t j = i + 1; j < speakers.size(); ++j) {
      const Speaker& first = *speakers[i];
      const Speaker& second = *speakers[j];
      if (excludeIfBothPermanent && first.isPermanent && second.isPermanent) {
        speakerManagerLog().info("findMergeablePairs: Skipping " + first.id + " and " + second.id +
                                 " as both are permanent");
        continue;
      }
      const float distance =
          SpeakerUtilities::cosineDistance(first.currentEmbedding, second.currentEmbedding);
      if (!(distance < limit)) continue;
      if (second.isPermanent) {
        pairs.push_back({first.id, second.id});
      } else {
        pairs.push_back({second.id, first.id});
      }
    }
  }
  return pairs;
}

void SpeakerManager::mergeSpeaker(const std::string& source, const std::string& into,
                                  std::optional<std::string> mergedName, bool stopIfPermanent) {
  if (source == into) return;
  const auto from = speakerDatabase_.find(source);
  const auto destination = speakerDatabase_.find(into);
  if (from == speakerDatabase_.end() || destination == speakerDatabase_.end()) return;
  if (stopIfPermanent && from->second.isPermanent) return;
  destination->second.mergeWith(from->second, std::move(mergedName));
  speakerDatabase_.erase(from);
}

void SpeakerManager::removeSpeaker(const std::string& id, bool keepIfPermanent) {
  const auto found = speakerDatabase_.find(id);
  if (keepIfPermanent && found != speakerDatabase_.end() && found->second.isPermanent) {
    speakerManagerLog().warning("Failed to remove speaker: " + id + " (Speaker is permanent)");
    return;
  }
  if (found == speakerDatabase_.end()) {
    speakerManagerLog().warning("Failed to remove speaker: " + id + " (Speaker not found)");
    return;
  }
  speakerDatabase_.erase(found);
  speakerManagerLog().info("Removing speaker: " + id);
}

void SpeakerManager::removeSpeakersInactive(SpeakerDate since, bool keepIfPermanent) {
  std::erase_if(speakerDatabase_, [&](const auto& entry) {
    const Speaker& speaker = entry.second;
    if (!(speaker.updatedAt < since) || (keepIfPermanent && speaker.isPermanent)) return false;
    speakerManagerLog().info("Removing speaker " + entry.first + " due to inactivity");
    return true;
  });
}

void SpeakerManager::removeSpeakersInactive(double forSeconds, bool keepIfPermanent) {
  // The caller's number may be anything. No speaker can have been idle for longer than the clock
  // reaches back, nor for a span that is not a number: such a call removes nobody. A span
  // reaching past the clock's end forward makes every speaker inactive.
  using Span = SpeakerDate::duration;
  const SpeakerDate now = std::chrono::system_clock::now();
  const auto span = platform::clock::durationFromSeconds<Span>(forSeconds);
  if (!span) {
    if (forSeconds < 0) removeSpeakersInactive(SpeakerDate::max(), keepIfPermanent);
    return;
  }
  if (*span > Span::zero() && now.time_since_epoch() < Span::min() + *span) return;
  if (*span < Span::zero() && now.time_since_epoch() > Span::max() + *span) {
    removeSpeakersInactive(SpeakerDate::max(), keepIfPermanent);
    return;
  }
  removeSpeakersInactive(now - *span, keepIfPermanent);
}

void SpeakerManager::removeSpeakers(const std::function<bool(const Speaker&)>& where,
                                    bool keepIfPermanent) {
  std::erase_if(speakerDatabase_, [&](const auto& entry) {
    const Speaker& speaker = entry.second;
    if (!where(speaker) || (keepIfPermanent && speaker.isPermanent)) return false;
    speakerManagerLog().info("Removing speaker " + entry.first + " based on predicate");
    return true;
  });
}

bool SpeakerManager::reassignSegment(const platform::Uuid& segmentId, const std::string& from,
                                     const std::string& to) {
  const auto source = speakerDatabase_.find(from);
  const auto target = speakerDatabase_.find(to);
  if (source == speakerDatabase_.end() || target == speakerDatabase_.end()) {
    speakerManagerLog().warning("One or both speakers not found: from=" + from + ", to=" + to);
    return false;
  }
  std::vector<RawEmbedding>& history = source->second.rawEmbeddings;
  const auto entry = std::find_if(history.begin(), history.end(), [&](const RawEmbedding& raw) {
    return raw.segmentId == segmentId;
  });
  if (entry == history.end()) {
    speakerManagerLog().warning("Segment " + segmentId.uuidString() + " not found in speaker " +
                                from);
    return false;
  }
  // Within one speaker the entry already is where it belongs; moving it would only reorder.
  if (source != target) {
    RawEmbedding moved = *entry;
    history.erase(entry);
    target->second.rawEmbeddings.push_back(std::move(moved));
  }
  speakerManagerLog().info("Reassigned segment " + segmentId.uuidString() + " from " + from +
                           " to " + to);
  return true;
}

GlobalSpeakerStats SpeakerManager::getGlobalSpeakerStats() const {
  if (speakerDatabase_.empty()) return {};
  GlobalSpeakerStats stats;
  stats.totalSpeakers = static_cast<std::int64_t>(speakerDatabase_.size());
  std::int64_t updates = 0;
  for (const auto& [id, speaker] : speakerDatabase_) {
    stats.totalDuration += speaker.duration;
    updates += speaker.updateCount;
    if (!speaker.rawEmbeddings.empty()) ++stats.speakersWithHistory;
  }
  const float average =
      static_cast<float>(updates) / static_cast<float>(stats.totalSpeakers) / 10.0f;
  speakerManagerLog().info(
      "Global stats - Speakers: " + platform::text::integerText(stats.totalSpeakers) +
      ", Duration: " + platform::text::fixedPointText(stats.totalDuration, 1) +
      "s, Avg confidence: " + platform::text::fixedPointText(average, 2) +
      ", With history: " + platform::text::integerText(stats.speakersWithHistory));
  stats.averageConfidence = std::min(average, 1.0f);
  return stats;
}

}  // namespace corvane
