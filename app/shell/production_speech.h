#pragma once

#include "app/audio/recording_sample_sink.h"

namespace sayl {

struct AppPlatform;

// Gives the platform the speech side this build ships, all on the platform's one models folder
// of the speech engine (`corvaneModelsDirectory`): the model downloads over the model hub, the
// model manager's check for a complete Parakeet set, and a transcription service on the
// production speech engines with the Silero speech gate. What the model manager downloads there
// is what the engines and the gate load. Reads the platform's defaults, language hint and
// physical memory, so those are set first.
//
// Answers the recorder's sample sinks: through them the gate's detector scores each recording
// while it is recorded, so that at the stop the gate has only the last moments left to score.
RecordingSampleSinkFactory useProductionSpeech(AppPlatform& platform);

}  // namespace sayl
