#include "engine/foundation/vad_segment.h"

#include "engine/foundation/vad_segmentation_config.h"

namespace corvane {

std::int64_t VadSegment::startSample(int sampleRate) const {
  return vadSampleCount(startTime, sampleRate);
}

std::int64_t VadSegment::endSample(int sampleRate) const {
  return vadSampleCount(endTime, sampleRate);
}

std::int64_t VadSegment::sampleCount(int sampleRate) const {
  return endSample(sampleRate) - startSample(sampleRate);
}

}  // namespace corvane
