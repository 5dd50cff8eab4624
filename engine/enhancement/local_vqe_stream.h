#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// Enhances a 16 kHz microphone signal against its reference, block by block, with the model's
// recurrent state carried between blocks. The model's fixed delay is removed, so output sample i
// belongs to input sample i, and a flush returns the rest of the signal.
//
// enhance, flush and reset run one at a time, in the order callers asked for the stream; a
// caller's stop token withdraws it while it waits (CancellationError), and a running operation
// stops before the next block. An error inside an operation drops the signal: the next one
// starts from zero states.
class LocalVqeStream {
 public:
  // Checks the model's "mic", "ref", "in_*"/"out_*" and block size; LocalVqeError
  // (modelLoadingFailed) when they do not fit.
  LocalVqeStream(std::shared_ptr<const platform::ml::MLModel> model, std::int64_t samplesPerCall);
  ~LocalVqeStream();
  LocalVqeStream(const LocalVqeStream&) = delete;
  LocalVqeStream& operator=(const LocalVqeStream&) = delete;

  std::int64_t samplesPerCall() const { return samplesPerCall_; }
  std::int64_t stateCount() const { return static_cast<std::int64_t>(stateNames_.size()); }
  // Callers waiting for the stream behind the running operation.
  std::size_t queuedOperations() const;

  // The enhanced samples that became available, possibly none. Unequal lengths are
  // LocalVqeError(lengthMismatch) and change nothing.
  std::vector<float> enhance(std::span<const float> mic, std::span<const float> reference,
                             std::stop_token stop = {});
  // The rest of the signal; the stream is then ready for a new one.
  std::vector<float> flush(std::stop_token stop = {});
  void reset(std::stop_token stop = {});

 private:
  template <typename Body>
  auto underHold(const std::stop_token& stop, Body&& body);
  void acquireOperation(const std::stop_token& stop);
  void releaseOperation();
  void resetState();
  std::vector<float> runBlocks(const std::stop_token& stop);
  std::vector<float> consumeOutput(std::vector<float> output);
  std::vector<float> predictBlock(std::span<const float> mic, std::span<const float> reference,
                                  const std::stop_token& stop);
  void makeInitialStates();

  const std::shared_ptr<const platform::ml::MLModel> model_;
  const std::int64_t samplesPerCall_;
  std::shared_ptr<platform::ml::MLMultiArray> micInput_;
  std::shared_ptr<platform::ml::MLMultiArray> refInput_;
  std::vector<std::string> stateNames_;
  std::map<std::string, std::vector<std::int64_t>> stateShapes_;
  std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>> states_;
  std::vector<float> pendingMic_;
  std::vector<float> pendingRef_;
  std::int64_t leadingSamplesToDrop_ = 0;
  std::int64_t samplesIn_ = 0;
  std::int64_t samplesOut_ = 0;

  // The hold: one operation at a time, waiters served first come, first served.
  mutable std::mutex holdLock_;
  std::condition_variable_any holdChanged_;
  bool operationInProgress_ = false;
  std::uint64_t nextTicket_ = 0;
  std::deque<std::uint64_t> operationWaiters_;
  std::uint64_t grantedTicket_ = 0;
  bool granted_ = false;
};

}  // namespace corvane
