#include "engine/diarization/diarization_der.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "engine/diarization/optimal_assignment.h"

namespace corvane {
namespace {

// One matrix of activity bytes per list, frame-major, and the labels in first-appearance order.
struct SpeakerActivity {
  std::vector<std::string> labels;
  std::vector<std::uint8_t> active;  // frame i, speaker k at i × labels.size() + k

  bool at(std::size_t frame, std::size_t speaker) const {
    return active[frame * labels.size() + speaker] != 0;
  }
};

// Frames the grid can hold before the byte matrices and the frame counts stop being sensible.
constexpr double largestDerGrid = 1e10;

// A boundary goes to the nearest frame index, a half-way one to the lower.
std::int64_t derBoundaryFrame(double seconds, double frameStep) {
  return static_cast<std::int64_t>(std::ceil(seconds / frameStep - 0.5));
}

std::vector<std::size_t> indexSpeakers(const std::vector<DERSpeakerSegment>& segments,
                                       std::vector<std::string>& labels) {
  std::unordered_map<std::string, std::size_t> indices;
  std::vector<std::size_t> speakerOf;
  speakerOf.reserve(segments.size());
  for (const DERSpeakerSegment& segment : segments) {
    const auto [found, added] = indices.try_emplace(segment.speaker, labels.size());
    if (added) labels.push_back(segment.speaker);
    speakerOf.push_back(found->second);
  }
  return speakerOf;
}

SpeakerActivity fillActivity(const std::vector<DERSpeakerSegment>& segments, std::size_t frames,
                             double frameStep) {
  SpeakerActivity activity;
  const std::vector<std::size_t> speakerOf = indexSpeakers(segments, activity.labels);
  activity.active.assign(frames * activity.labels.size(), 0);
  const auto lastFrame = static_cast<std::int64_t>(frames);
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const DERSpeakerSegment& segment = segments[s];
    if (!(segment.start < segment.end)) continue;
    const std::int64_t first =
        std::max<std::int64_t>(0, derBoundaryFrame(segment.start, frameStep));
    const std::int64_t end = std::min(lastFrame, derBoundaryFrame(segment.end, frameStep));
    for (std::int64_t i = first; i < end; ++i) {
      activity.active[static_cast<std::size_t>(i) * activity.labels.size() + speakerOf[s]] = 1;
    }
  }
  return activity;
}

std::vector<char> scoredFrames(const std::vector<DERSpeakerSegment>& ref, std::size_t frames,
                               double frameStep, double collar) {
  std::vector<char> scored(frames, 1);
  if (collar <= 0.0) return scored;
  const double half = collar * 0.5;
  const auto lastFrame = static_cast<std::int64_t>(frames);
  for (const DERSpeakerSegment& segment : ref) {
    if (!(segment.start < segment.end)) continue;
    for (const double boundary : {segment.start, segment.end}) {
      const auto lo = std::max<std::int64_t>(
          0, static_cast<std::int64_t>(std::floor((boundary - half) / frameStep)));
      const auto hi =
          std::min(lastFrame, static_cast<std::int64_t>(std::ceil((boundary + half) / frameStep)));
      for (std::int64_t i = lo; i < hi; ++i) scored[static_cast<std::size_t>(i)] = 0;
    }
  }
  return scored;
}

}  // namespace

DERResult DiarizationDER::compute(const std::vector<DERSpeakerSegment>& ref,
                                  const std::vector<DERSpeakerSegment>& hyp, double frameStep,
                                  double collar) {
  if (!(frameStep > 0.0)) throw std::invalid_argument("the frame step must be above 0");
  if (!(collar >= 0.0)) throw std::invalid_argument("the collar must be 0 or more");
  double maxEnd = 0.0;
  for (const auto* list : {&ref, &hyp}) {
    for (const DERSpeakerSegment& segment : *list) {
      if (std::isnan(segment.start) || std::isnan(segment.end)) {
        throw std::invalid_argument("a segment's times must be numbers");
      }
      maxEnd = std::max(maxEnd, segment.end);
    }
  }
  const double gridFrames = std::ceil(maxEnd / frameStep) + 1.0;
  if (!(gridFrames <= largestDerGrid)) {
    throw std::invalid_argument("the segments reach too far for the frame step");
  }
  if (ref.empty() && hyp.empty()) return {};
  const auto frames = static_cast<std::size_t>(gridFrames);

  const SpeakerActivity reference = fillActivity(ref, frames, frameStep);
  const SpeakerActivity hypothesis = fillActivity(hyp, frames, frameStep);
  const std::size_t R = reference.labels.size();
  const std::size_t H = hypothesis.labels.size();
  if (frames > 0 && (R + H) > static_cast<std::size_t>(largestDerGrid) / frames) {
    throw std::invalid_argument("too many speakers for the frame grid");
  }

  std::vector<std::int64_t> overlap(H * R, 0);
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t h = 0; h < H; ++h) {
      if (!hypothesis.at(i, h)) continue;
      for (std::size_t r = 0; r < R; ++r) overlap[h * R + r] += reference.at(i, r) ? 1 : 0;
    }
  }

  const std::size_t n = std::max(H, R);
  const std::int64_t maxOverlap =
      overlap.empty() ? 0 : *std::max_element(overlap.begin(), overlap.end());
  std::vector<std::int64_t> cost(n * n, maxOverlap);
  for (std::size_t h = 0; h < H; ++h) {
    for (std::size_t r = 0; r < R; ++r) cost[h * n + r] = maxOverlap - overlap[h * R + r];
  }
  const std::vector<int> assigned = hungarianAssignment(cost, n);
  // The reference speaker each hypothesis speaker stands for, or R for none.
  std::vector<std::size_t> mappedTo(H, R);
  for (std::size_t h = 0; h < H; ++h) {
    const auto r = static_cast<std::size_t>(assigned[h]);
    if (r < R && overlap[h * R + r] > 0) mappedTo[h] = r;
  }

  const std::vector<char> scored = scoredFrames(ref, frames, frameStep, collar);
  std::int64_t miss = 0, falseAlarm = 0, confusion = 0, totalRef = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    if (!scored[i]) continue;
    std::int64_t activeRef = 0, activeHyp = 0, correct = 0;
    for (std::size_t r = 0; r < R; ++r) activeRef += reference.at(i, r) ? 1 : 0;
    for (std::size_t h = 0; h < H; ++h) {
      if (!hypothesis.at(i, h)) continue;
      ++activeHyp;
      if (mappedTo[h] < R && reference.at(i, mappedTo[h])) ++correct;
    }
    miss += std::max<std::int64_t>(0, activeRef - activeHyp);
    falseAlarm += std::max<std::int64_t>(0, activeHyp - activeRef);
    confusion += std::min(activeRef, activeHyp) - correct;
    totalRef += activeRef;
  }

  DERResult result;
  result.miss = static_cast<double>(miss) * frameStep;
  result.falseAlarm = static_cast<double>(falseAlarm) * frameStep;
  result.confusion = static_cast<double>(confusion) * frameStep;
  result.totalRefSpeech = static_cast<double>(totalRef) * frameStep;
  if (result.totalRefSpeech > 0.0) {
    result.der = (result.falseAlarm + result.miss + result.confusion) / result.totalRefSpeech;
  }
  for (std::size_t h = 0; h < H; ++h) {
    if (mappedTo[h] < R) result.mapping[hypothesis.labels[h]] = reference.labels[mappedTo[h]];
  }
  return result;
}

}  // namespace corvane

std::size_t std::hash<corvane::DERSpeakerSegment>::operator()(
    const corvane::DERSpeakerSegment& segment) const noexcept {
  // +0.0 turns −0 into 0, so segments that compare equal hash equally.
  std::size_t seed = std::hash<std::string>{}(segment.speaker);
  for (const double time : {segment.start + 0.0, segment.end + 0.0}) {
    seed ^= std::hash<double>{}(time) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
  }
  return seed;
}
