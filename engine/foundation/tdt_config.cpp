#include "engine/foundation/tdt_config.h"

namespace corvane {

const TdtConfig& TdtConfig::defaultConfig() {
  static const TdtConfig config;
  return config;
}

}  // namespace corvane
