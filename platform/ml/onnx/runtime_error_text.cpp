#include "platform/ml/onnx/runtime_error_text.h"

#include <regex>

namespace platform::ml::onnx {
namespace {

// Where the runtime's source location ends: past the function's parameter list and its
// qualifiers, or at the location itself when no function follows.
std::size_t pastFunction(std::string_view text) {
  const std::size_t open = text.find('(');
  const std::size_t sentence = text.find(". ");
  if (open == std::string_view::npos || (sentence != std::string_view::npos && sentence < open)) {
    return 0;
  }
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) {
      std::size_t end = i + 1;
      for (std::string_view qualifier : {" const", " noexcept", " &&", " &"}) {
        if (text.substr(end).starts_with(qualifier)) end += qualifier.size();
      }
      return end;
    }
  }
  return 0;
}

}  // namespace

std::string runtimeErrorText(std::string_view message) {
  static const std::regex location(R"(/[^\s:]*onnxruntime[^\s:]*:\d+ )");
  std::string text(message);
  std::smatch found;
  while (std::regex_search(text, found, location)) {
    const std::size_t start = static_cast<std::size_t>(found.position(0));
    std::size_t end = start + static_cast<std::size_t>(found.length(0));
    end += pastFunction(std::string_view(text).substr(end));
    std::string_view rest = std::string_view(text).substr(end);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    // A failed check states its condition first; the message after it is the one for people.
    if (const std::size_t check = rest.find(" was false. "); check != std::string_view::npos) {
      rest.remove_prefix(check + 12);
    }
    text = text.substr(0, start) + std::string(rest);
  }
  return text;
}

}  // namespace platform::ml::onnx
