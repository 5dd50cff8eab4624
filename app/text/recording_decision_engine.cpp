#include "app/text/recording_decision_engine.h"

#include <algorithm>
#include <chrono>

namespace sayl {

bool RecordingDecisionEngine::shouldKeep(const Context& context) {
  if (context.hotkey.key) return true;
  const platform::clock::Duration elapsed = context.recordingStartTime
                                                ? context.currentTime - *context.recordingStartTime
                                                : platform::clock::Duration::zero();
  const platform::clock::Duration required = std::max<platform::clock::Duration>(
      std::chrono::milliseconds(300), platform::clock::seconds(context.minimumKeyTime));
  return elapsed >= required;
}

}  // namespace sayl
