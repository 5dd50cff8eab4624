#include "whisper/core/signposts.h"

#include <atomic>
#include <utility>

#include "platform/log/log_settings.h"
#include "platform/text/number_text.h"

namespace ferrowind {
namespace {

constexpr std::string_view kWhisperSubsystem = "app.sayl.larkspur";

std::uint64_t nextSignpostId() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Signposter::Signposter(std::string subsystem, std::string category)
    : logger_(std::move(subsystem), std::move(category)) {}

SignpostIntervalState Signposter::beginInterval(std::string_view name) const {
  SignpostIntervalState state{nextSignpostId(), false};
  if (platform::log::isLevelEnabled(platform::log::Level::debug)) {
    const std::string id = platform::text::integerText(state.id);
    logger_.debug("begin %{public}s id=%{public}s", name, id);
  }
  return state;
}

void Signposter::endInterval(std::string_view name, SignpostIntervalState& state) const {
  const bool alreadyEnded = std::exchange(state.ended, true);
  if (!platform::log::isLevelEnabled(platform::log::Level::debug)) return;
  const std::string id = platform::text::integerText(state.id);
  if (alreadyEnded) {
    logger_.debug("end %{public}s id=%{public}s [Error] Interval already ended", name, id);
  } else {
    logger_.debug("end %{public}s id=%{public}s", name, id);
  }
}

const Signposter& audioEncodingSignposter() {
  static const Signposter signposter(std::string(kWhisperSubsystem), "AudioEncoding");
  return signposter;
}

const Signposter& featureExtractorSignposter() {
  static const Signposter signposter(std::string(kWhisperSubsystem), "FeatureExtractor");
  return signposter;
}

const Signposter& transcribeTaskSignposter() {
  static const Signposter signposter(std::string(kWhisperSubsystem), "TranscribeTask");
  return signposter;
}

}  // namespace ferrowind
