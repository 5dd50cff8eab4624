#include "platform/json/json_arrays.h"

namespace platform::json {
namespace {

template <typename Element, typename Read>
std::optional<std::vector<Element>> elementsOf(const JsonValue& value, Read read) {
  if (!value.isArray()) return std::nullopt;
  std::vector<Element> elements;
  elements.reserve(value.size());
  for (const JsonValue& element : value.elements()) {
    std::optional<Element> one = read(element);
    if (!one) return std::nullopt;
    elements.push_back(std::move(*one));
  }
  return elements;
}

}  // namespace

std::optional<std::vector<std::string>> stringElements(const JsonValue& value) {
  return elementsOf<std::string>(value,
                                 [](const JsonValue& element) { return element.asString(); });
}

std::optional<std::vector<double>> numberElements(const JsonValue& value) {
  return elementsOf<double>(value, [](const JsonValue& element) { return element.asDouble(); });
}

std::optional<std::vector<std::int64_t>> integerElements(const JsonValue& value) {
  return elementsOf<std::int64_t>(value, [](const JsonValue& element) { return element.asInt(); });
}

}  // namespace platform::json
