#include "engine/enhancement/local_vqe_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <numeric>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/enhancement/local_vqe_error.h"
#include "engine/models/model_names.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace local_vqe_stream_test {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

std::shared_ptr<const platform::ml::MLModel> delayModel(LocalVqeChunk chunk) {
  return platform::ml::MLModel::load(
      std::filesystem::path(SAYL_LOCAL_VQE_TEST_MODELS) /
      ModelNames::LocalVQE::compiledModelFile(LocalVqeVariant::v13, chunk));
}

std::vector<float> ramp(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i % 9973) + 1.0f;
  return samples;
}

// The tiny ONNX model delays by 256 samples through its state: whatever the split, the stream
// gives back exactly the input, the first 256 output samples dropped and the tail flushed.
TEST(LocalVqeStreamTest, ADelayModelGivesBackTheInputForAnySplit) {
  std::mt19937 generator(3);
  for (const LocalVqeChunk chunk : {LocalVqeChunk::realtime16ms, LocalVqeChunk::batch256ms}) {
    LocalVqeStream stream(delayModel(chunk), chunk == LocalVqeChunk::realtime16ms ? 256 : 4096);
    EXPECT_EQ(stream.stateCount(), 2);
    for (const std::size_t length : {std::size_t{0}, std::size_t{100}, std::size_t{256},
                                     std::size_t{4096}, std::size_t{10007}}) {
      const std::vector<float> input = ramp(length);
      std::vector<float> output;
      std::uniform_int_distribution<std::size_t> piece(0, 5000);
      for (std::size_t at = 0; at < input.size();) {
        const std::size_t count = std::min(piece(generator), input.size() - at);
        const std::span<const float> part(input.data() + at, count);
        const std::vector<float> reference(count, 0.5f);
        const std::vector<float> enhanced = stream.enhance(part, reference);
        output.insert(output.end(), enhanced.begin(), enhanced.end());
        at += count;
      }
      const std::vector<float> rest = stream.flush();
      output.insert(output.end(), rest.begin(), rest.end());
      EXPECT_EQ(output, input) << length;
    }
  }
}

TEST(LocalVqeStreamTest, TheFirstBlockIsDelay) {
  LocalVqeStream small(delayModel(LocalVqeChunk::realtime16ms), 256);
  const std::vector<float> block = ramp(256);
  EXPECT_TRUE(small.enhance(block, block).empty());
  EXPECT_EQ(small.enhance(block, block), block);
  EXPECT_EQ(small.flush(), block);
  EXPECT_TRUE(small.flush().empty());

  LocalVqeStream large(delayModel(LocalVqeChunk::batch256ms), 4096);
  const std::vector<float> signal = ramp(4096);
  EXPECT_EQ(large.enhance(signal, signal).size(), 3840u);
}

TEST(LocalVqeStreamTest, UnequalLengthsChangeNothing) {
  LocalVqeStream stream(delayModel(LocalVqeChunk::realtime16ms), 256);
  stream.enhance(ramp(100), ramp(100));
  try {
    stream.enhance(ramp(10), ramp(9));
    FAIL() << "accepted";
  } catch (const LocalVqeError& error) {
    EXPECT_EQ(error.kind(), LocalVqeErrorKind::lengthMismatch);
    EXPECT_EQ(std::string(error.what()),
              "LocalVQE mic (10) and reference (9) sample counts differ");
  }
  EXPECT_EQ(stream.flush(), ramp(100));
}

// The v1.2 tiny models give back the microphone less the reference: each reference sample must
// meet its own microphone sample, whatever the split and across the blocks.
TEST(LocalVqeStreamTest, TheReferenceMeetsItsOwnMicrophoneSamples) {
  std::mt19937 generator(5);
  for (const LocalVqeChunk chunk : {LocalVqeChunk::realtime16ms, LocalVqeChunk::batch256ms}) {
    LocalVqeStream stream(platform::ml::MLModel::load(
                              std::filesystem::path(SAYL_LOCAL_VQE_TEST_MODELS) /
                              ModelNames::LocalVQE::compiledModelFile(LocalVqeVariant::v12, chunk)),
                          chunk == LocalVqeChunk::realtime16ms ? 256 : 4096);
    const std::vector<float> voice = ramp(10007);
    std::vector<float> echo(voice.size());
    for (std::size_t i = 0; i < echo.size(); ++i) echo[i] = static_cast<float>((i * 7) % 101);
    std::vector<float> mic(voice.size());
    for (std::size_t i = 0; i < mic.size(); ++i) mic[i] = voice[i] + echo[i];
    std::vector<float> output;
    std::uniform_int_distribution<std::size_t> piece(0, 5000);
    for (std::size_t at = 0; at < mic.size();) {
      const std::size_t count = std::min(piece(generator), mic.size() - at);
      const std::vector<float> enhanced =
          stream.enhance(std::span(mic).subspan(at, count), std::span(echo).subspan(at, count));
      output.insert(output.end(), enhanced.begin(), enhanced.end());
      at += count;
    }
    const std::vector<float> rest = stream.flush();
    output.insert(output.end(), rest.begin(), rest.end());
    EXPECT_EQ(output, voice);
  }
}

struct InterfaceCase {
  const char* name;
  std::vector<std::int64_t> micShape;
  std::vector<std::int64_t> refShape;
  std::vector<const char*> states;
  std::vector<const char*> outputs;
  std::string message;
};

TEST(LocalVqeStreamTest, ModelsWithoutTheInterfaceAreRefused) {
  const InterfaceCase cases[] = {
      {"ref of another shape",
       {1, 256},
       {256, 1},
       {"in_a"},
       {"out_a"},
       "Failed to load LocalVQE model: model consumes 256 samples per call, expected 256"},
      {"another block",
       {1, 512},
       {1, 512},
       {"in_a"},
       {"out_a"},
       "Failed to load LocalVQE model: model consumes 512 samples per call, expected 256"},
      {"state without output",
       {1, 256},
       {1, 256},
       {"in_a"},
       {"out_b"},
       "Failed to load LocalVQE model: state 'a' has no matching output"},
      {"no state",
       {1, 256},
       {1, 256},
       {},
       {},
       "Failed to load LocalVQE model: model exposes no in_*/out_* state tensors"},
      {"no ref",
       {1, 256},
       {},
       {"in_a"},
       {"out_a"},
       "Failed to load LocalVQE model: model lacks 'mic'/'ref' inputs"},
  };
  for (const InterfaceCase& row : cases) {
    platform::testing::TemporaryFolder folder;
    MLModelDescription description;
    description.inputDescriptions.push_back(
        multiArrayFeature("mic", row.micShape, MLMultiArrayDataType::float32));
    if (!row.refShape.empty()) {
      description.inputDescriptions.push_back(
          multiArrayFeature("ref", row.refShape, MLMultiArrayDataType::float32));
    }
    for (const char* state : row.states) {
      description.inputDescriptions.push_back(
          multiArrayFeature(state, {1}, MLMultiArrayDataType::float32));
    }
    for (const char* output : row.outputs) {
      description.outputDescriptions.push_back(
          multiArrayFeature(output, {1}, MLMultiArrayDataType::float32));
    }
    ScriptedModel scripted(
        folder / "bad.mlmodelc", description,
        [](const MLFeatureProvider&, platform::ml::MLState*) { return ScriptedOutputs{}; });
    try {
      LocalVqeStream stream(platform::ml::MLModel::load(folder / "bad.mlmodelc"), 256);
      ADD_FAILURE() << row.name;
    } catch (const LocalVqeError& error) {
      EXPECT_EQ(std::string(error.what()), row.message) << row.name;
    }
  }
}

// A scripted delay model whose predictions can fail, be held back, and be watched.
class GatedDelayModel {
 public:
  GatedDelayModel() {
    MLModelDescription description;
    description.inputDescriptions = {
        multiArrayFeature("mic", {1, 256}, MLMultiArrayDataType::float32),
        multiArrayFeature("ref", {1, 256}, MLMultiArrayDataType::float32),
        multiArrayFeature("in_history", {1, 256}, MLMultiArrayDataType::float32)};
    description.outputDescriptions = {
        multiArrayFeature("enhanced", {1, 256}, MLMultiArrayDataType::float32),
        multiArrayFeature("out_history", {1, 256}, MLMultiArrayDataType::float32)};
    scripted_ = std::make_unique<ScriptedModel>(
        folder_ / "gated.mlmodelc", description,
        [this](const MLFeatureProvider& input, platform::ml::MLState*) {
          {
            std::unique_lock guard(lock_);
            order_.push_back(inputArray(input, "mic").data<float>()[0]);
            ++waiting_;
            changed_.notify_all();
            changed_.wait(guard, [&] { return open_; });
            --waiting_;
            if (failNext_) {
              failNext_ = false;
              throw platform::ml::MLModelError(platform::ml::MLModelErrorKind::generic, "boom");
            }
          }
          auto enhanced = platform::ml::testing::copyOfArray(inputArray(input, "in_history"));
          auto history = platform::ml::testing::copyOfArray(inputArray(input, "mic"));
          return ScriptedOutputs{{"enhanced", enhanced}, {"out_history", history}};
        });
    model_ = platform::ml::MLModel::load(folder_ / "gated.mlmodelc");
  }

  std::shared_ptr<const platform::ml::MLModel> model() const { return model_; }
  void setOpen(bool open) {
    std::lock_guard guard(lock_);
    open_ = open;
    changed_.notify_all();
  }
  void failNext() {
    std::lock_guard guard(lock_);
    failNext_ = true;
  }
  void waitForPredictionsWaiting(int count) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return waiting_ >= count; });
  }
  std::vector<float> order() {
    std::lock_guard guard(lock_);
    return order_;
  }

 private:
  platform::testing::TemporaryFolder folder_;
  std::unique_ptr<ScriptedModel> scripted_;
  std::shared_ptr<const platform::ml::MLModel> model_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = true;
  bool failNext_ = false;
  int waiting_ = 0;
  std::vector<float> order_;
};

TEST(LocalVqeStreamTest, AFailedPredictionStartsTheNextSignalAfresh) {
  GatedDelayModel model;
  LocalVqeStream stream(model.model(), 256);
  const std::vector<float> first(256, 1.0f);
  stream.enhance(first, first);
  model.failNext();
  try {
    stream.enhance(first, first);
    FAIL() << "no error";
  } catch (const LocalVqeError& error) {
    EXPECT_EQ(error.kind(), LocalVqeErrorKind::modelProcessingFailed);
  }
  // Zero states again, and the first block is delay again.
  const std::vector<float> second(256, 2.0f);
  EXPECT_TRUE(stream.enhance(second, second).empty());
  EXPECT_EQ(stream.flush(), second);
}

// Callers are served in the order they asked for the stream; one withdrawn while it waits fails
// with a cancellation and the next one goes on.
TEST(LocalVqeStreamTest, CallersAreServedInOrderAndAWaiterCanWithdraw) {
  GatedDelayModel model;
  LocalVqeStream stream(model.model(), 256);
  model.setOpen(false);
  const auto call = [&](float value, std::stop_token stop) {
    const std::vector<float> block(256, value);
    return stream.enhance(block, block, stop);
  };
  auto first = std::async(std::launch::async, call, 1.0f, std::stop_token{});
  model.waitForPredictionsWaiting(1);
  std::stop_source withdrawn;
  auto second = std::async(std::launch::async, call, 2.0f, withdrawn.get_token());
  // Each caller is queued before the next one starts asking.
  const auto queued = [&](std::size_t count) {
    while (stream.queuedOperations() < count) std::this_thread::yield();
  };
  queued(1);
  auto third = std::async(std::launch::async, call, 3.0f, std::stop_token{});
  queued(2);
  auto fourth = std::async(std::launch::async, call, 4.0f, std::stop_token{});
  queued(3);
  withdrawn.request_stop();
  EXPECT_THROW(second.get(), platform::CancellationError);
  model.setOpen(true);
  first.get();
  third.get();
  fourth.get();
  EXPECT_EQ(model.order(), (std::vector<float>{1.0f, 3.0f, 4.0f}));
}

}  // namespace local_vqe_stream_test
}  // namespace corvane
