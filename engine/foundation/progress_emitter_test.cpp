#include "engine/foundation/progress_emitter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane {
namespace {

std::vector<double> drain(ProgressStream stream) {
  std::vector<double> values;
  while (auto value = stream.next()) values.push_back(*value);
  return values;
}

TEST(ProgressEmitterTest, ConsumerSeesStartClampedFractionsAndEnd) {
  ProgressEmitter emitter;
  const ProgressStream stream = emitter.progressStream();
  std::vector<double> received;
  std::thread consumer([&] { received = drain(stream); });
  emitter.report(0.25);
  emitter.report(1.7);
  emitter.report(-0.2);
  emitter.finish();
  consumer.join();
  EXPECT_EQ(received, (std::vector<double>{0.0, 0.25, 1.0, 0.0, 1.0}));
  EXPECT_FALSE(emitter.isActive());
}

TEST(ProgressEmitterTest, FinishingAnUnrequestedStreamDoesNothing) {
  ProgressEmitter emitter;
  emitter.report(0.5);
  emitter.finish();
  emitter.finishWithError(std::make_exception_ptr(std::runtime_error("x")));
  EXPECT_FALSE(emitter.isActive());
  EXPECT_EQ(drain([&] {
              ProgressStream stream = emitter.progressStream();
              emitter.finish();
              return stream;
            }()),
            (std::vector<double>{0.0, 1.0}));
}

TEST(ProgressEmitterTest, SameStreamUntilFinishedThenANewOne) {
  ProgressEmitter emitter;
  const ProgressStream first = emitter.progressStream();
  const ProgressStream second = emitter.progressStream();
  EXPECT_EQ(first, second);
  emitter.finish();
  EXPECT_EQ(drain(first), (std::vector<double>{0.0, 1.0}));
  const ProgressStream third = emitter.progressStream();
  EXPECT_FALSE(third == first);
  EXPECT_EQ(third.isFinished(), false);
  emitter.finish();
  EXPECT_EQ(drain(third), (std::vector<double>{0.0, 1.0}));
}

TEST(ProgressEmitterTest, ErrorEndsTheStream) {
  ProgressEmitter emitter;
  ProgressStream stream = emitter.progressStream();
  emitter.report(0.5);
  emitter.finishWithError(std::make_exception_ptr(std::runtime_error("model failed")));
  EXPECT_EQ(stream.next(), 0.0);
  EXPECT_EQ(stream.tryNext(), 0.5);
  EXPECT_THROW(stream.next(), std::runtime_error);
  EXPECT_FALSE(emitter.isActive());
}

}  // namespace
}  // namespace corvane
