#include "platform/ml/coreml/mil_operation_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "platform/ml/coreml/mil_operations.h"
#include "platform/text/number_text.h"

namespace platform::ml::coreml {
namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

int opsetVersion(std::string_view opset) {
  if (opset.size() != 5 || !opset.starts_with("ios")) return 0;
  return (opset[3] - '0') * 10 + (opset[4] - '0');
}

// Operations the later opsets took over unchanged: the compiler files them under the opset
// that last defined them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kLastDefinedIn{{
    {"constexpr_affine_dequantize", "ios16"},
    {"constexpr_cast", "ios16"},
    {"reduce_mean", "ios16"},
}};

// Operations the compiler lists without an opset, capitalised ("Range1d", "Tile", "Shape").
constexpr std::array<std::string_view, 3> kWithoutOpset{"range_1d", "shape", "tile"};

}  // namespace

std::string compilerOperationName(std::string_view milName) {
  std::string name;
  bool capitalise = false;
  for (const char c : milName) {
    if (c == '_') {
      capitalise = true;
      continue;
    }
    name += capitalise ? upper(c) : c;
    capitalise = false;
  }
  return name;
}

std::optional<std::string> milOperationOfHistogramKey(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  std::string name(dot == std::string_view::npos ? key : key.substr(dot + 1));
  if (dot == std::string_view::npos && !name.empty()) name.front() = lower(name.front());
  for (const std::string_view known : knownMilOperations()) {
    if (compilerOperationName(known) == name) return std::string(known);
  }
  return std::nullopt;
}

std::string compiledOpsetName(std::string_view opset) {
  constexpr std::string_view kPackageOpset = "CoreML";
  if (opset.starts_with(kPackageOpset) && opset.size() > kPackageOpset.size()) {
    int version = 0;
    for (const char c : opset.substr(kPackageOpset.size())) {
      if (c < '0' || c > '9') return std::string(opset);
      version = version * 10 + (c - '0');
    }
    // CoreML5 is the first opset of ML Programs, the one of iOS 15.
    if (version >= 5 && version < 90) return "ios" + platform::text::integerText(version + 10);
  }
  return std::string(opset);
}

std::string histogramKey(std::string_view milName, std::string_view opset) {
  if (std::find(kWithoutOpset.begin(), kWithoutOpset.end(), milName) != kWithoutOpset.end()) {
    std::string name = compilerOperationName(milName);
    name.front() = upper(name.front());
    return name;
  }
  std::string defining = compiledOpsetName(opset);
  for (const auto& [name, last] : kLastDefinedIn) {
    if (name == milName && opsetVersion(last) < opsetVersion(defining)) defining = last;
  }
  std::string prefix = defining;
  if (!prefix.empty()) prefix.front() = upper(prefix.front());
  for (std::size_t i = 1; i < prefix.size(); ++i) prefix[i] = lower(prefix[i]);
  return prefix + "." + compilerOperationName(milName);
}

}  // namespace platform::ml::coreml
