#pragma once

#include <cstdint>
#include <memory>

#include "engine/asr/nemotron/decoder/multilingual_encoder_stage.h"
#include "engine/asr/nemotron/streaming_nemotron_multilingual_asr_manager.h"

namespace platform::ml {
class MLMultiArray;
class MLState;
}  // namespace platform::ml

namespace corvane {

// Everything a chunk advances besides the token lists; copied, advanced and put back whole when
// the chunk succeeds.
struct StreamingNemotronMultilingualAsrManager::Stream {
  MultilingualEncoderContext encoder;
  std::shared_ptr<platform::ml::MLState> encoderState;
  std::shared_ptr<platform::ml::MLMultiArray> hState;
  std::shared_ptr<platform::ml::MLMultiArray> cState;
  std::int32_t lastToken = 0;
  std::shared_ptr<platform::ml::MLMultiArray> prefetchedEncoded;
  std::shared_ptr<platform::ml::MLMultiArray> prefetchedEncoderProj;
};

}  // namespace corvane
