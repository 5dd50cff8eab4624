#include "platform/ml/onnx/onnx_environment.h"

#include <gtest/gtest.h>

namespace platform::ml::onnx {
namespace {

// Messages in the runtime's own form: the place in its sources goes, the complaint stays.
TEST(OnnxEnvironmentTest, RuntimeErrorTextLeavesOutTheRuntimesSourcePlaces) {
  struct Message {
    const char* runtime;
    const char* shown;
  };
  for (const Message& message : {
           Message{"Non-zero status code returned while running Reshape node. Name:'gen/3' "
                   "Status Message: /onnxruntime_src/onnxruntime/core/providers/cpu/tensor/"
                   "reshape_helper.h:39 onnxruntime::ReshapeHelper::ReshapeHelper(const "
                   "onnxruntime::TensorShape&, onnxruntime::TensorShapeVector&, bool) size != 0 "
                   "&& (input_shape_size % size) == 0 was false. The input tensor cannot be "
                   "reshaped to the requested shape. Input shape:{1,3}, requested shape:{4,-1}",
                   "Non-zero status code returned while running Reshape node. Name:'gen/3' "
                   "Status Message: size != 0 && (input_shape_size % size) == 0 was false. The "
                   "input tensor cannot be reshaped to the requested shape. Input shape:{1,3}, "
                   "requested shape:{4,-1}"},
           Message{"Load model from a.onnx failed:/onnxruntime_src/onnxruntime/core/graph/"
                   "model.cc:180 onnxruntime::Model::Model(onnx::ModelProto&&, const "
                   "PathString&, const IOnnxFunctionRegistry*, const "
                   "onnxruntime::logging::Logger&, const onnxruntime::ModelOptions&) "
                   "Unsupported model IR version: 11, max supported IR version: 10",
                   "Load model from a.onnx failed:Unsupported model IR version: 11, max "
                   "supported IR version: 10"},
           Message{"Invalid input name: x", "Invalid input name: x"},
           Message{"a path /onnxruntime_src/ without a line",
                   "a path /onnxruntime_src/ without a line"},
       }) {
    EXPECT_EQ(runtimeErrorText(message.runtime), message.shown);
  }
}

}  // namespace
}  // namespace platform::ml::onnx
