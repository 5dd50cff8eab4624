#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvane {

struct DERSpeakerSegment {
  std::string speaker;  // reference and hypothesis labels are separate name spaces
  double start = 0.0;   // seconds
  double end = 0.0;

  friend bool operator==(const DERSpeakerSegment&, const DERSpeakerSegment&) = default;
};

struct DERResult {
  double der = 0.0;  // (falseAlarm + miss + confusion) / totalRefSpeech; 0 without reference
  double confusion = 0.0;
  double falseAlarm = 0.0;
  double miss = 0.0;
  double totalRefSpeech = 0.0;                 // seconds, once per active reference speaker
  std::map<std::string, std::string> mapping;  // hypothesis label → reference label
};

namespace DiarizationDER {

// The diarization error rate of `hyp` against `ref` on a grid of `frameStep` seconds, each
// hypothesis speaker mapped one to one onto the reference speaker it overlaps most in total;
// `collar` seconds around every reference boundary (half on each side) are not scored. Throws
// std::invalid_argument for a frame step not above 0, a negative or NaN collar, or a grid too
// large to index.
DERResult compute(const std::vector<DERSpeakerSegment>& ref,
                  const std::vector<DERSpeakerSegment>& hyp, double frameStep, double collar);

}  // namespace DiarizationDER

}  // namespace corvane

template <>
struct std::hash<corvane::DERSpeakerSegment> {
  std::size_t operator()(const corvane::DERSpeakerSegment& segment) const noexcept;
};
