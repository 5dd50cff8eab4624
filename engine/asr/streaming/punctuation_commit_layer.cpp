#include "engine/asr/streaming/punctuation_commit_layer.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/text/characters.h"

namespace corvane {
namespace {

std::chrono::nanoseconds commitLayerTimeout(double seconds) {
  if (!(seconds > 0)) return std::chrono::nanoseconds(0);
  const double nanoseconds = std::floor(seconds * 1e9);
  if (!std::isfinite(nanoseconds) ||
      nanoseconds >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    return std::chrono::nanoseconds::max();
  }
  return std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds));
}

}  // namespace

PunctuationCommitLayer::PunctuationCommitLayer(platform::clock::Clock& clock,
                                               double debounceTimeout,
                                               const std::set<std::string>& punctuationMarks,
                                               bool commitOnTimeout)
    : clock_(clock),
      debounceTimeout_(commitLayerTimeout(debounceTimeout)),
      commitOnTimeout_(commitOnTimeout),
      lastUpdateTime_(std::chrono::system_clock::now()) {
  for (const std::string& mark : punctuationMarks) {
    punctuationMarks_.insert(platform::text::precomposed(mark));
  }
}

PunctuationCommitLayer::~PunctuationCommitLayer() {
  std::unique_ptr<platform::clock::Alarm> retired;
  {
    const std::lock_guard lock(mutex_);
    retired = std::move(debounceTask_);
  }
}

CommitLayerUpdate PunctuationCommitLayer::processTranscript(std::string_view transcript) {
  std::unique_ptr<platform::clock::Alarm> retired;
  const std::lock_guard lock(mutex_);
  retired = cancelDebounce();
  lastUpdateTime_ = std::chrono::system_clock::now();

  const std::vector<std::string_view> characters = platform::text::graphemes(transcript);
  std::size_t mark = characters.size();
  if (!punctuationMarks_.empty()) {
    for (std::size_t index = characters.size(); index-- > 0;) {
      if (punctuationMarks_.contains(platform::text::precomposed(characters[index]))) {
        mark = index;
        break;
      }
    }
  }

  CommitLayerUpdate update;
  if (mark == characters.size()) {
    ghostText_ = std::string(transcript);
    scheduleDebounce();
    update = updateNow(std::nullopt);
  } else {
    std::size_t after = mark + 1;
    while (after < characters.size() && platform::text::isWhitespace(characters[after])) ++after;
    const auto offsetOf = [&](std::size_t index) {
      return index < characters.size()
                 ? static_cast<std::size_t>(characters[index].data() - transcript.data())
                 : transcript.size();
    };
    const std::size_t markEnd = offsetOf(mark + 1);
    const std::size_t ghostStart = offsetOf(after);
    committedText_ += transcript.substr(0, markEnd);
    committedText_ += ghostStart > markEnd ? transcript.substr(markEnd, ghostStart - markEnd) : " ";
    ghostText_ = std::string(transcript.substr(ghostStart));
    update = updateNow(CommitReason::punctuation(std::string(characters[mark])));
  }
  notify(update);
  return update;
}

CommitLayerUpdate PunctuationCommitLayer::commitEndOfUtterance() {
  std::unique_ptr<platform::clock::Alarm> retired;
  const std::lock_guard lock(mutex_);
  retired = cancelDebounce();
  lastUpdateTime_ = std::chrono::system_clock::now();
  const CommitLayerUpdate update = commitGhostText(CommitReason::endOfUtterance());
  notify(update);
  return update;
}

CommitLayerUpdate PunctuationCommitLayer::forceCommit() {
  std::unique_ptr<platform::clock::Alarm> retired;
  const std::lock_guard lock(mutex_);
  retired = cancelDebounce();
  lastUpdateTime_ = std::chrono::system_clock::now();
  const CommitLayerUpdate update = commitGhostText(CommitReason::manualCommit());
  notify(update);
  return update;
}

void PunctuationCommitLayer::reset() {
  std::unique_ptr<platform::clock::Alarm> retired;
  const std::lock_guard lock(mutex_);
  retired = cancelDebounce();
  committedText_.clear();
  ghostText_.clear();
  lastUpdateTime_ = std::chrono::system_clock::now();
  notify(updateNow(std::nullopt));
}

void PunctuationCommitLayer::setUpdateCallback(UpdateCallback callback) {
  const std::lock_guard lock(mutex_);
  updateCallback_ = std::move(callback);
}

std::unique_ptr<platform::clock::Alarm> PunctuationCommitLayer::cancelDebounce() {
  ++debounceGeneration_;
  return std::move(debounceTask_);
}

void PunctuationCommitLayer::scheduleDebounce() {
  // The caller has just cancelled the previous timer. Without commits on timeout a timer could
  // only expire, so none is set.
  if (!commitOnTimeout_) return;
  const std::uint64_t generation = debounceGeneration_;
  const platform::clock::Instant now = clock_.now();
  const platform::clock::Instant deadline =
      debounceTimeout_ >= platform::clock::Duration::max() - now.sinceOrigin
          ? platform::clock::Instant{platform::clock::Duration::max()}
          : now + debounceTimeout_;
  debounceTask_ = clock_.alarmAt(deadline, [this, generation] {
    const std::lock_guard lock(mutex_);
    if (generation != debounceGeneration_ || ghostText_.empty()) return;
    notify(commitGhostText(CommitReason::debounceTimeout()));
  });
}

CommitLayerUpdate PunctuationCommitLayer::commitGhostText(CommitReason reason) {
  if (!ghostText_.empty()) {
    if (!committedText_.empty()) {
      const std::vector<std::string_view> characters = platform::text::graphemes(committedText_);
      if (!platform::text::isWhitespace(characters.back())) committedText_ += ' ';
    }
    committedText_ += ghostText_;
    ghostText_.clear();
  }
  return updateNow(std::move(reason));
}

CommitLayerUpdate PunctuationCommitLayer::updateNow(std::optional<CommitReason> reason) const {
  return CommitLayerUpdate{committedText_, ghostText_, committedText_ + ghostText_,
                           std::move(reason), std::chrono::system_clock::now()};
}

void PunctuationCommitLayer::notify(const CommitLayerUpdate& update) const {
  if (updateCallback_) updateCallback_(update);
}

}  // namespace corvane
