#pragma once

#include <string>
#include <vector>

namespace corvane {

// Token emission times of a streaming recognizer, in ms of stream time.
class StreamingAsrTokenTimestampProvider {
 public:
  virtual ~StreamingAsrTokenTimestampProvider() = default;
  virtual std::vector<int> tokenTimestampsMs() const = 0;
};

// The vocabulary piece of each emitted token.
class StreamingAsrRawTokenProvider {
 public:
  virtual ~StreamingAsrRawTokenProvider() = default;
  virtual std::vector<std::string> rawTokenStrings() const = 0;
};

// Stream times of confirmed ends of utterance, in ms.
class StreamingAsrEouProvider {
 public:
  virtual ~StreamingAsrEouProvider() = default;
  virtual std::vector<int> eouTimestampsMs() const = 0;
};

}  // namespace corvane
