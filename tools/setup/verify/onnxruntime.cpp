#include <onnxruntime_cxx_api.h>

#include <cstdio>

int main() {
  Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "check");
  Ort::SessionOptions options;
  options.SetIntraOpNumThreads(1);
  std::printf("ONNX Runtime %s\n", Ort::GetVersionString().c_str());
  return Ort::GetVersionString().empty() ? 1 : 0;
}
