#pragma once

#include <vector>

#include "app/common/transcription_result.h"
#include "app/transcription/engines/whisper_engine.h"

namespace sayl {

class TranscriptionLanguageHint;

// Whether a Whisper segment is kept: a segment that is both unlikely (average log-probability
// below -1.5) and repetitive (compression ratio above 2.4) is a hallucination. A value that is
// not a number fails its test.
bool passesWhisperQualityFilter(const WhisperSegment& segment);

// The application's result of a Whisper transcription: the kept segments' texts (a result whose
// segments all passed keeps its own text untouched), special tokens removed, and the language the
// engine reported, recorded in `hint`.
TranscriptionResult assembleWhisperResult(const std::vector<WhisperTranscription>& results,
                                          TranscriptionLanguageHint& hint);

}  // namespace sayl
