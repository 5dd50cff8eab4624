#include "engine/diarization/diarizer_speaker.h"

#include <utility>

#include "platform/text/number_text.h"

namespace corvane {
namespace {

float summedSegmentDuration(const std::vector<DiarizerSegment>& segments) {
  float total = 0.0f;
  for (const DiarizerSegment& segment : segments) total += segment.duration();
  return total;
}

std::int64_t summedSegmentFrames(const std::vector<DiarizerSegment>& segments) {
  std::int64_t total = 0;
  for (const DiarizerSegment& segment : segments) total += segment.frameCount();
  return total;
}

std::optional<DiarizerSegment> popBackSegment(std::vector<DiarizerSegment>& segments) {
  if (segments.empty()) return std::nullopt;
  DiarizerSegment last = segments.back();
  segments.pop_back();
  return last;
}

}  // namespace

DiarizerSpeaker::DiarizerSpeaker(platform::Uuid id, std::int64_t index,
                                 std::optional<std::string> name)
    : id_(id), name_(std::move(name)), index_(index) {}

DiarizerSpeaker::DiarizerSpeaker(Snapshot snapshot)
    : id_(platform::Uuid::random()),
      name_(std::move(snapshot.name)),
      index_(snapshot.index),
      finalizedSegments_(std::move(snapshot.finalizedSegments)),
      tentativeSegments_(std::move(snapshot.tentativeSegments)) {}

std::optional<std::string> DiarizerSpeaker::name() const {
  std::lock_guard guard(lock_);
  return name_;
}

std::int64_t DiarizerSpeaker::index() const {
  std::lock_guard guard(lock_);
  return index_;
}

void DiarizerSpeaker::rename(std::optional<std::string> name) {
  std::lock_guard guard(lock_);
  name_ = std::move(name);
}

void DiarizerSpeaker::setIndex(std::int64_t index) {
  std::lock_guard guard(lock_);
  index_ = index;
}

std::string DiarizerSpeaker::displayName() const {
  std::lock_guard guard(lock_);
  return name_ ? *name_ : "Speaker " + platform::text::integerText(index_);
}

std::vector<DiarizerSegment> DiarizerSpeaker::finalizedSegments() const {
  std::lock_guard guard(lock_);
  return finalizedSegments_;
}

std::vector<DiarizerSegment> DiarizerSpeaker::tentativeSegments() const {
  std::lock_guard guard(lock_);
  return tentativeSegments_;
}

void DiarizerSpeaker::setFinalizedSegments(std::vector<DiarizerSegment> segments) {
  std::lock_guard guard(lock_);
  finalizedSegments_ = std::move(segments);
}

void DiarizerSpeaker::setTentativeSegments(std::vector<DiarizerSegment> segments) {
  std::lock_guard guard(lock_);
  tentativeSegments_ = std::move(segments);
}

bool DiarizerSpeaker::hasSegments() const {
  std::lock_guard guard(lock_);
  return !finalizedSegments_.empty() || !tentativeSegments_.empty();
}

std::int64_t DiarizerSpeaker::segmentCount() const {
  std::lock_guard guard(lock_);
  return static_cast<std::int64_t>(tentativeSegments_.size() + finalizedSegments_.size());
}

std::int64_t DiarizerSpeaker::finalizedSegmentCount() const {
  std::lock_guard guard(lock_);
  return static_cast<std::int64_t>(finalizedSegments_.size());
}

std::int64_t DiarizerSpeaker::tentativeSegmentCount() const {
  std::lock_guard guard(lock_);
  return static_cast<std::int64_t>(tentativeSegments_.size());
}

std::optional<DiarizerSegment> DiarizerSpeaker::lastSegment() const {
  std::lock_guard guard(lock_);
  if (!tentativeSegments_.empty()) return tentativeSegments_.back();
  if (!finalizedSegments_.empty()) return finalizedSegments_.back();
  return std::nullopt;
}

float DiarizerSpeaker::speechDuration() const {
  std::lock_guard guard(lock_);
  return summedSegmentDuration(finalizedSegments_) + summedSegmentDuration(tentativeSegments_);
}

float DiarizerSpeaker::finalizedSpeechDuration() const {
  std::lock_guard guard(lock_);
  return summedSegmentDuration(finalizedSegments_);
}

float DiarizerSpeaker::tentativeSpeechDuration() const {
  std::lock_guard guard(lock_);
  return summedSegmentDuration(tentativeSegments_);
}

std::int64_t DiarizerSpeaker::speechFrameCount() const {
  std::lock_guard guard(lock_);
  return summedSegmentFrames(finalizedSegments_) + summedSegmentFrames(tentativeSegments_);
}

std::int64_t DiarizerSpeaker::finalizedSpeechFrameCount() const {
  std::lock_guard guard(lock_);
  return summedSegmentFrames(finalizedSegments_);
}

std::int64_t DiarizerSpeaker::tentativeSpeechFrameCount() const {
  std::lock_guard guard(lock_);
  return summedSegmentFrames(tentativeSegments_);
}

void DiarizerSpeaker::finalizeSegments() {
  std::lock_guard guard(lock_);
  for (DiarizerSegment& segment : tentativeSegments_) {
    segment.isFinalized = true;
    finalizedSegments_.push_back(segment);
  }
  tentativeSegments_.clear();
}

void DiarizerSpeaker::clearSegments() {
  std::lock_guard guard(lock_);
  finalizedSegments_.clear();
  tentativeSegments_.clear();
}

void DiarizerSpeaker::restore(const Snapshot& snapshot, bool keepingName) {
  std::lock_guard guard(lock_);
  if (!keepingName) name_ = snapshot.name;
  index_ = snapshot.index;
  finalizedSegments_ = snapshot.finalizedSegments;
  tentativeSegments_ = snapshot.tentativeSegments;
}

DiarizerSpeaker::Snapshot DiarizerSpeaker::snapshot() const {
  std::lock_guard guard(lock_);
  return Snapshot{name_, index_, finalizedSegments_, tentativeSegments_};
}

void DiarizerSpeaker::clearTentativeSegments(bool keepingCapacity) {
  std::lock_guard guard(lock_);
  if (keepingCapacity) {
    tentativeSegments_.clear();
  } else {
    std::vector<DiarizerSegment>().swap(tentativeSegments_);
  }
}

void DiarizerSpeaker::appendTentativeSegment(const DiarizerSegment& segment) {
  std::lock_guard guard(lock_);
  tentativeSegments_.push_back(segment);
}

void DiarizerSpeaker::appendFinalizedSegment(const DiarizerSegment& segment) {
  std::lock_guard guard(lock_);
  finalizedSegments_.push_back(segment);
}

void DiarizerSpeaker::appendSegment(const DiarizerSegment& segment) {
  std::lock_guard guard(lock_);
  (segment.isFinalized ? finalizedSegments_ : tentativeSegments_).push_back(segment);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastTentativeSegment() {
  std::lock_guard guard(lock_);
  return popBackSegment(tentativeSegments_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastFinalizedSegment() {
  std::lock_guard guard(lock_);
  return popBackSegment(finalizedSegments_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastSegment(bool finalized) {
  std::lock_guard guard(lock_);
  return popBackSegment(finalized ? finalizedSegments_ : tentativeSegments_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastSegment() {
  std::lock_guard guard(lock_);
  return popLastSegmentLocked();
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastSegmentWhere(
    const std::function<bool(const DiarizerSegment&)>& predicate) {
  std::lock_guard guard(lock_);
  const std::vector<DiarizerSegment>& from =
      tentativeSegments_.empty() ? finalizedSegments_ : tentativeSegments_;
  if (from.empty() || !predicate(from.back())) return std::nullopt;
  return popLastSegmentLocked();
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastSegmentStartingAtOrAfter(
    std::int64_t frame) {
  return popLastSegmentWhere(
      [frame](const DiarizerSegment& segment) { return segment.startFrame >= frame; });
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastSegmentLocked() {
  if (!tentativeSegments_.empty()) return popBackSegment(tentativeSegments_);
  return popBackSegment(finalizedSegments_);
}

}  // namespace corvane
