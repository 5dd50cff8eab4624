#include "engine/diarization/diarizer_timeline_error.h"

#include <string>

#include "platform/text/number_text.h"

namespace corvane {
namespace {

std::string misalignedPredictionsText(DiarizerTimelineErrorKind kind, std::int64_t valueCount,
                                      std::int64_t speakerCount) {
  const char* which =
      kind == DiarizerTimelineErrorKind::misalignedFinalizedPredictions ? "finalized" : "tentative";
  return std::string("The number of ") + which + " predictions (" +
         platform::text::integerText(valueCount) + ") isn't a multiple of the speaker count (" +
         platform::text::integerText(speakerCount) + ").";
}

}  // namespace

DiarizerTimelineError::DiarizerTimelineError(Kind kind, std::int64_t valueCount,
                                             std::int64_t speakerCount)
    : KindedError(kind, misalignedPredictionsText(kind, valueCount, speakerCount)),
      valueCount_(valueCount),
      speakerCount_(speakerCount) {}

}  // namespace corvane
