#pragma once

#include <cstdint>

#include "platform/error/error.h"

namespace corvane {

enum class DiarizerTimelineErrorKind {
  misalignedFinalizedPredictions,
  misalignedTentativePredictions
};

// A prediction list that does not hold whole frames of the timeline's slots.
class DiarizerTimelineError : public platform::KindedError<DiarizerTimelineErrorKind> {
 public:
  DiarizerTimelineError(Kind kind, std::int64_t valueCount, std::int64_t speakerCount);

  std::int64_t valueCount() const { return valueCount_; }
  std::int64_t speakerCount() const { return speakerCount_; }

 private:
  std::int64_t valueCount_;
  std::int64_t speakerCount_;
};

}  // namespace corvane
