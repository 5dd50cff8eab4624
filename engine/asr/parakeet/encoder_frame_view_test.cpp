#include "engine/asr/parakeet/encoder_frame_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/asr/parakeet/testing/processing_failure.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testing::failureText;

TEST(EncoderFrameViewTest, FindsTheAxesAndUsableFrames) {
  struct Case {
    std::vector<std::int64_t> shape;
    int validLength;
    int hiddenAxis;
    int count;
  };
  const Case cases[] = {
      {{1, 1024, 200}, 150, 1, 150},
      {{1, 200, 1024}, 500, 2, 200},
      // Square: the hidden axis is taken to be the first.
      {{1, 8, 8}, 8, 1, 8},
  };
  for (const Case& c : cases) {
    const int hidden = static_cast<int>(c.shape[c.hiddenAxis]);
    const EncoderFrameView view(MLMultiArray::create(c.shape, MLMultiArrayDataType::float32),
                                c.validLength, hidden);
    EXPECT_EQ(view.hiddenAxis(), c.hiddenAxis);
    EXPECT_EQ(view.timeAxis(), 3 - c.hiddenAxis);
    EXPECT_EQ(view.count(), c.count);
    EXPECT_EQ(view.hiddenSize(), hidden);
  }
}

TEST(EncoderFrameViewTest, RejectsMalformedOutputs) {
  struct Case {
    std::vector<std::int64_t> shape;
    MLMultiArrayDataType type;
    int validLength;
    std::string message;
  };
  const Case cases[] = {
      {{1, 1024}, MLMultiArrayDataType::float32, 10, "Invalid encoder output shape: [1, 1024]"},
      {{2, 1024, 10}, MLMultiArrayDataType::float32, 10, "Unsupported batch dimension: 2"},
      {{1, 512, 200},
       MLMultiArrayDataType::float32,
       10,
       "Encoder hidden size mismatch: [1, 512, 200], expected 1024"},
      {{1, 1024, 10}, MLMultiArrayDataType::float32, 0, "Encoder output has no frames"},
      {{1, 1024, 10},
       MLMultiArrayDataType::float16,
       10,
       "Unsupported encoder output type: float16"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureText([&] {
                EncoderFrameView(MLMultiArray::create(c.shape, c.type), c.validLength, 1024);
              }),
              "ASR processing failed: " + c.message);
  }
}

TEST(EncoderFrameViewTest, CopiesFramesWithEitherStride) {
  // [1, T, H] contiguous: frame t holds 10t, 10t + 1, ...
  const int frames = 3;
  const int hidden = 4;
  const auto array = MLMultiArray::create({1, frames, hidden}, MLMultiArrayDataType::float32);
  for (int i = 0; i < frames * hidden; ++i) array->setValue(i, (i / hidden) * 10 + i % hidden);
  const EncoderFrameView view(array, frames, hidden);
  EXPECT_EQ(view.hiddenStride(), 1);

  std::vector<float> dense(hidden, -1);
  view.copyFrame(2, dense.data(), 1);
  EXPECT_EQ(dense, (std::vector<float>{20, 21, 22, 23}));

  std::vector<float> spread(16 * hidden, -1);
  view.copyFrame(1, spread.data(), 16);
  for (int i = 0; i < hidden; ++i) EXPECT_EQ(spread[16 * i], 10 + i);
  EXPECT_EQ(spread[1], -1);
}

TEST(EncoderFrameViewTest, CopiesFramesOfATransposedLayout) {
  // [1, H, T]: values of one frame lie T apart.
  const auto array = MLMultiArray::create({1, 4, 5}, MLMultiArrayDataType::float32);
  for (int h = 0; h < 4; ++h) {
    for (int t = 0; t < 5; ++t) {
      const std::int64_t index[] = {0, h, t};
      array->setValue(index, t * 10 + h);
    }
  }
  const EncoderFrameView view(array, 5, 4);
  EXPECT_EQ(view.hiddenStride(), 5);
  std::vector<float> frame(4);
  view.copyFrame(3, frame.data(), 1);
  EXPECT_EQ(frame, (std::vector<float>{30, 31, 32, 33}));
}

TEST(EncoderFrameViewTest, AddressesFramesOfANegativeTimeStride) {
  // Frames stored last to first: the data pointer is frame 0, frame 1 lies one frame before it.
  std::vector<float> storage{200, 201, 100, 101, 0, 1};
  const auto array = MLMultiArray::create(storage.data() + 4, {1, 3, 2},
                                          MLMultiArrayDataType::float32, {6, -2, 1}, {});
  const EncoderFrameView view(array, 3, 2);
  std::vector<float> frame(2);
  for (int t = 0; t < 3; ++t) {
    view.copyFrame(t, frame.data(), 1);
    EXPECT_EQ(frame, (std::vector<float>{100.0f * t, 100.0f * t + 1}));
  }
}

TEST(EncoderFrameViewTest, RejectsFramesOutsideTheView) {
  const EncoderFrameView view(MLMultiArray::create({1, 4, 10}, MLMultiArrayDataType::float32), 6,
                              4);
  std::vector<float> frame(4);
  for (const int index : {6, -1}) {
    EXPECT_EQ(failureText([&] { view.copyFrame(index, frame.data(), 1); }),
              "ASR processing failed: Encoder frame index out of range: " + std::to_string(index));
  }
  EXPECT_EQ(failureText([&] { view.copyFrame(0, frame.data(), std::int64_t{1} << 40); }),
            "ASR processing failed: Destination stride exceeds supported range");

  // Every value of a frame at one address: a broadcast layout the copy refuses.
  std::vector<float> storage(8);
  const EncoderFrameView broadcast(
      MLMultiArray::create(storage.data(), {1, 4, 2}, MLMultiArrayDataType::float32, {8, 0, 1}, {}),
      2, 4);
  EXPECT_EQ(failureText([&] { broadcast.copyFrame(0, frame.data(), 1); }),
            "ASR processing failed: Invalid hidden stride: 0");
}

}  // namespace
}  // namespace corvane
