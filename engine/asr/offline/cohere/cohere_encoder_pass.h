#pragma once

#include "engine/asr/offline/cohere/cohere_pipeline.h"

namespace corvane {

// One encoder prediction over the first 3500 frames of 128 bands; the valid encoder frames scale
// the valid mel frames by 438 / 3500. Throws CohereAsrError for too small a matrix or a missing
// "hidden_states", the runtime's error for a failed prediction.
CoherePipeline::EncoderOutput cohereEncode(const CohereMelSpectrogram::Output& features,
                                           const platform::ml::MLModel& encoder);

}  // namespace corvane
