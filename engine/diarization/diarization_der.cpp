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

// Frames the grid may hold: beyond this the frame indices stop being exact in a double.
constexpr double largestDerGrid = 1e15;

// A frame position on the grid [0, frames], clamped before it becomes an integer, so a time
// far outside the grid (or infinite) cannot overflow.
std::int64_t gridFrame(double position, std::int64_t frames) {
  if (!(position > 0.0)) return 0;
  if (position >= static_cast<double>(frames)) return frames;
  return static_cast<std::int64_t>(position);
}

// A boundary goes to the nearest frame index, a half-way one to the lower.
std::int64_t derBoundaryFrame(double seconds, double frameStep, std::int64_t frames) {
  return gridFrame(std::ceil(seconds / frameStep - 0.5), frames);
}

// A change at a frame: a speaker's turn starts (+1) or ends (−1), or an unscored collar zone
// starts or ends. Activity is a count, so a speaker's overlapping turns merge.
struct FrameEvent {
  std::int64_t frame = 0;
  enum class Track { reference, hypothesis, unscored } track = Track::reference;
  std::size_t speaker = 0;
  int change = 0;
};

// The speaker indices of a list in first-appearance order, with their labels.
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

void addTurnEvents(const std::vector<DERSpeakerSegment>& segments,
                   const std::vector<std::size_t>& speakerOf, FrameEvent::Track track,
                   std::int64_t frames, double frameStep, std::vector<FrameEvent>& events) {
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const DERSpeakerSegment& segment = segments[s];
    if (!(segment.start < segment.end)) continue;
    const std::int64_t first = derBoundaryFrame(segment.start, frameStep, frames);
    const std::int64_t end = derBoundaryFrame(segment.end, frameStep, frames);
    if (first >= end) continue;
    events.push_back({first, track, speakerOf[s], +1});
    events.push_back({end, track, speakerOf[s], -1});
  }
}

// The zone of `collar` seconds around every reference boundary, half on each side.
void addCollarEvents(const std::vector<DERSpeakerSegment>& ref, std::int64_t frames,
                     double frameStep, double collar, std::vector<FrameEvent>& events) {
  if (collar <= 0.0) return;
  const double half = collar * 0.5;
  for (const DERSpeakerSegment& segment : ref) {
    if (!(segment.start < segment.end)) continue;
    for (const double boundary : {segment.start, segment.end}) {
      const std::int64_t lo = gridFrame(std::floor((boundary - half) / frameStep), frames);
      const std::int64_t hi = gridFrame(std::ceil((boundary + half) / frameStep), frames);
      if (lo >= hi) continue;
      events.push_back({lo, FrameEvent::Track::unscored, 0, +1});
      events.push_back({hi, FrameEvent::Track::unscored, 0, -1});
    }
  }
}

// Frames over which who speaks and whether the frame is scored stay the same.
struct FrameSpan {
  std::int64_t length = 0;
  bool scored = true;
  std::vector<char> reference;   // active reference speakers
  std::vector<char> hypothesis;  // active hypothesis speakers
};

// Walks the grid from change to change instead of frame by frame: turns last hundreds of
// frames, and nothing needs a matrix of the whole grid.
template <typename Visit>
void forEachSpan(std::vector<FrameEvent>& events, std::size_t R, std::size_t H, std::int64_t frames,
                 Visit visit) {
  std::sort(events.begin(), events.end(),
            [](const FrameEvent& a, const FrameEvent& b) { return a.frame < b.frame; });
  std::vector<std::int64_t> refCount(R, 0), hypCount(H, 0);
  std::int64_t unscoredDepth = 0;
  FrameSpan span;
  span.reference.assign(R, 0);
  span.hypothesis.assign(H, 0);
  std::int64_t position = 0;
  std::size_t e = 0;
  while (position < frames) {
    while (e < events.size() && events[e].frame <= position) {
      const FrameEvent& event = events[e++];
      switch (event.track) {
        case FrameEvent::Track::reference:
          refCount[event.speaker] += event.change;
          break;
        case FrameEvent::Track::hypothesis:
          hypCount[event.speaker] += event.change;
          break;
        case FrameEvent::Track::unscored:
          unscoredDepth += event.change;
          break;
      }
    }
    const std::int64_t next = e < events.size() ? std::min(events[e].frame, frames) : frames;
    for (std::size_t r = 0; r < R; ++r) span.reference[r] = refCount[r] > 0;
    for (std::size_t h = 0; h < H; ++h) span.hypothesis[h] = hypCount[h] > 0;
    span.scored = unscoredDepth == 0;
    span.length = next - position;
    visit(span);
    position = next;
  }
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
  const auto frames = static_cast<std::int64_t>(gridFrames);

  std::vector<std::string> refLabels, hypLabels;
  const std::vector<std::size_t> refSpeakers = indexSpeakers(ref, refLabels);
  const std::vector<std::size_t> hypSpeakers = indexSpeakers(hyp, hypLabels);
  const std::size_t R = refLabels.size();
  const std::size_t H = hypLabels.size();
  std::vector<FrameEvent> events;
  events.reserve(2 * (2 * ref.size() + hyp.size()));
  addTurnEvents(ref, refSpeakers, FrameEvent::Track::reference, frames, frameStep, events);
  addTurnEvents(hyp, hypSpeakers, FrameEvent::Track::hypothesis, frames, frameStep, events);
  addCollarEvents(ref, frames, frameStep, collar, events);

  // Overlap of every hypothesis speaker with every reference speaker, over the whole grid.
  std::vector<std::int64_t> overlap(H * R, 0);
  forEachSpan(events, R, H, frames, [&](const FrameSpan& span) {
    for (std::size_t h = 0; h < H; ++h) {
      if (!span.hypothesis[h]) continue;
      for (std::size_t r = 0; r < R; ++r) {
        if (span.reference[r]) overlap[h * R + r] += span.length;
      }
    }
  });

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

  std::int64_t miss = 0, falseAlarm = 0, confusion = 0, totalRef = 0;
  forEachSpan(events, R, H, frames, [&](const FrameSpan& span) {
    if (!span.scored) return;
    std::int64_t activeRef = 0, activeHyp = 0, correct = 0;
    for (std::size_t r = 0; r < R; ++r) activeRef += span.reference[r];
    for (std::size_t h = 0; h < H; ++h) {
      if (!span.hypothesis[h]) continue;
      ++activeHyp;
      if (mappedTo[h] < R && span.reference[mappedTo[h]]) ++correct;
    }
    miss += std::max<std::int64_t>(0, activeRef - activeHyp) * span.length;
    falseAlarm += std::max<std::int64_t>(0, activeHyp - activeRef) * span.length;
    confusion += (std::min(activeRef, activeHyp) - correct) * span.length;
    totalRef += activeRef * span.length;
  });

  DERResult result;
  result.miss = static_cast<double>(miss) * frameStep;
  result.falseAlarm = static_cast<double>(falseAlarm) * frameStep;
  result.confusion = static_cast<double>(confusion) * frameStep;
  result.totalRefSpeech = static_cast<double>(totalRef) * frameStep;
  if (result.totalRefSpeech > 0.0) {
    result.der = (result.falseAlarm + result.miss + result.confusion) / result.totalRefSpeech;
  }
  for (std::size_t h = 0; h < H; ++h) {
    if (mappedTo[h] < R) result.mapping[hypLabels[h]] = refLabels[mappedTo[h]];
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
