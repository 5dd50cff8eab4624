#include "platform/ml/onnx/runtime_error_text.h"

#include <gtest/gtest.h>

namespace platform::ml::onnx {
namespace {

TEST(RuntimeErrorText, KeepsWhatIsWrongWithTheModelWithoutTheRuntimesSourceLocation) {
  struct Case {
    const char* runtime;
    const char* shown;
  };
  for (const Case& c : {
           Case{"Non-zero status code returned while running Add node. Name:'add' Status "
                "Message: /onnxruntime_src/onnxruntime/core/providers/cpu/math/"
                "element_wise_ops.h:560 void onnxruntime::BroadcastIterator::Append(ptrdiff_t, "
                "ptrdiff_t) axis == 1 || axis == largest was false. Attempting to broadcast an "
                "axis by a dimension other than 1. 4 by 3",
                "Non-zero status code returned while running Add node. Name:'add' Status "
                "Message: Attempting to broadcast an axis by a dimension other than 1. 4 by 3"},
           Case{"/onnxruntime_src/onnxruntime/core/graph/model.cc:146 "
                "onnxruntime::Model::Model(onnx::ModelProto&&, const PathString&, const "
                "IOnnxRuntimeOpSchemaRegistryList*, const onnxruntime::logging::Logger&, const "
                "onnxruntime::ModelOptions&) Unsupported model IR version: 99, max supported IR "
                "version: 9",
                "Unsupported model IR version: 99, max supported IR version: 9"},
           Case{"/onnxruntime_src/onnxruntime/core/framework/tensor.cc:12 The shape is wrong.",
                "The shape is wrong."},
           Case{"Invalid input name: y", "Invalid input name: y"},
           Case{"", ""},
       }) {
    EXPECT_EQ(runtimeErrorText(c.runtime), c.shown);
  }
}

}  // namespace
}  // namespace platform::ml::onnx
