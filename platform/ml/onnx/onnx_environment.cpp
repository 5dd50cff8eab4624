#include "platform/ml/onnx/onnx_environment.h"

#include <onnxruntime_cxx_api.h>

#include "platform/ml/ml_model_error.h"

namespace platform::ml::onnx {
namespace {

// Every operator runs on the calling thread. The user's machine is busy with other work, and an
// operator split over a pool finishes only when its slowest share got a turn: beside a loaded
// machine the small models of dictation ran slower with two to four threads than with one.
// Parallel work (the chunk pool of long recordings) is split above the runtime instead.
constexpr int intraOpThreads = 1;

}  // namespace

std::string runtimeVersion() { return "onnxruntime " + Ort::GetVersionString(); }

Ort::Env& onnxEnvironment() {
  static Ort::Env environment = [] {
    Ort::ThreadingOptions threading;
    threading.SetGlobalSpinControl(0);
    threading.SetGlobalIntraOpNumThreads(intraOpThreads);
    threading.SetGlobalInterOpNumThreads(1);
    return Ort::Env(threading, ORT_LOGGING_LEVEL_WARNING, "sayl");
  }();
  return environment;
}

Ort::SessionOptions baseSessionOptions() {
  Ort::SessionOptions options;
  options.DisablePerSessionThreads();
  options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
  return options;
}

namespace {

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '~' || c == '<' || c == '>' || c == ',' || c == '*' || c == '&';
}

// Where a source place "<path>.<ext>:<line>" starting at `at` ends, with the function named
// after it; npos when no such place starts there.
std::size_t endOfSourcePlace(std::string_view text, std::size_t at) {
  std::size_t colon = at;
  while (colon < text.size() && text[colon] != ' ' && text[colon] != ':') ++colon;
  const std::string_view path = text.substr(at, colon - at);
  if (colon >= text.size() || text[colon] != ':' || path.find('.') == std::string_view::npos) {
    return std::string_view::npos;
  }
  std::size_t end = colon + 1;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == colon + 1) return std::string_view::npos;
  // The function: a qualified name and its parameter list, whose types may hold spaces.
  std::size_t name = end;
  while (name < text.size() && text[name] == ' ') ++name;
  std::size_t after = name;
  while (after < text.size() && isNameCharacter(text[after])) ++after;
  if (after > name && after < text.size() && text[after] == '(' &&
      text.substr(name, after - name).find("::") != std::string_view::npos) {
    int depth = 0;
    for (; after < text.size(); ++after) {
      if (text[after] == '(') ++depth;
      if (text[after] == ')' && --depth == 0) {
        ++after;
        break;
      }
    }
    while (after < text.size() && text[after] != ' ') ++after;  // " const" and the like
    end = after;
  }
  while (end < text.size() && text[end] == ' ') ++end;
  return end;
}

}  // namespace

std::string runtimeErrorText(std::string_view runtimeMessage) {
  constexpr std::string_view kRuntimeSources = "/onnxruntime_src/";
  std::string text;
  std::size_t at = 0;
  for (std::size_t found = runtimeMessage.find(kRuntimeSources); found != std::string_view::npos;
       found = runtimeMessage.find(kRuntimeSources, at)) {
    const std::size_t end = endOfSourcePlace(runtimeMessage, found);
    if (end == std::string_view::npos) {
      text.append(runtimeMessage.substr(at, found + kRuntimeSources.size() - at));
      at = found + kRuntimeSources.size();
      continue;
    }
    text.append(runtimeMessage.substr(at, found - at));
    at = end;
  }
  text.append(runtimeMessage.substr(at));
  return text;
}

void throwLoadError(std::string_view runtimeMessage, const std::string& origin) {
  const std::string message = runtimeErrorText(runtimeMessage);
  if (message.find("is not a registered function/op") != std::string::npos ||
      message.find("No opset import for domain") != std::string::npos) {
    throw MLModelError(
        MLModelErrorKind::customLayer,
        "The model " + origin + " uses operators this runtime does not provide: " + message);
  }
  throw MLModelError(MLModelErrorKind::generic,
                     "Could not load the model " + origin + ": " + message);
}

}  // namespace platform::ml::onnx
