#include "engine/tts/pockettts/pocket_tts_text_channel.h"

#include <utility>

namespace corvane {

void PocketTtsTextChannel::send(std::string text) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    texts_.push_back(std::move(text));
  }
  changed_.notify_all();
}

void PocketTtsTextChannel::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::optional<std::string> PocketTtsTextChannel::receive(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, stop, [this] { return !texts_.empty() || closed_; });
  // A text that arrives with the stop is dropped: the session is ending.
  if (stop.stop_requested() || texts_.empty()) return std::nullopt;
  auto text = std::move(texts_.front());
  texts_.pop_front();
  return text;
}

}  // namespace corvane
