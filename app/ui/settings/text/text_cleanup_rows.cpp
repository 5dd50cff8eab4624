#include "app/ui/settings/text/text_cleanup_rows.h"

#include "app/text/text_cleanup_rule.h"

namespace sayl {
namespace {

std::string removingEvery(std::string text, std::string_view part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
  return text;
}

}  // namespace

std::string patternDisplayText(const TextCleanupRule& rule) {
  if (rule.label) return *rule.label;
  return removingEvery(removingEvery(rule.pattern, "\\b"), "+");
}

std::string snippetPreview(std::string_view expansion) {
  std::string line(expansion);
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  // Line breaks other than the line feed stay: only spaces and tabs are trimmed here.
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t");
  return line.substr(first, last - first + 1);
}

bool isSaveableTrigger(std::string_view trigger) {
  return trigger.find_first_not_of(" \t\n\r\v\f") != std::string_view::npos;
}

}  // namespace sayl
