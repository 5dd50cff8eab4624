#include "engine/asr/parakeet/tdt_blank_id.h"

namespace corvane {

ASRConfig withBlankId1024(ASRConfig config) {
  config.tdtConfig.blankId = 1024;
  return config;
}

}  // namespace corvane
