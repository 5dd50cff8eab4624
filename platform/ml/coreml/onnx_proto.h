#pragma once

// Debian's ONNX message classes, with the settings their library was built with.
#ifndef ONNX_ML
#define ONNX_ML 1
#endif
#ifndef ONNX_NAMESPACE
#define ONNX_NAMESPACE onnx
#endif
#ifndef ONNX_API
#define ONNX_API
#endif
#include <onnx/onnx-ml.pb.h>
