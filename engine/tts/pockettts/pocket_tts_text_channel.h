#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace corvane {

// The texts a session is asked to speak: buffered without limit, usable from any thread, and
// closed once; texts sent after that are dropped.
class PocketTtsTextChannel {
 public:
  void send(std::string text);
  void close();
  // The next text; none once the channel is closed and empty, or once `stop` is requested.
  std::optional<std::string> receive(std::stop_token stop);

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::string> texts_;
  bool closed_ = false;
};

}  // namespace corvane
