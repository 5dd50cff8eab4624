#include "app/text/text_cleanup_rule.h"

#include "platform/text/regex.h"

namespace sayl {
namespace {

TextCleanupRule builtIn(std::string_view id, std::optional<std::string> label, std::string pattern,
                        bool isEnabled) {
  return TextCleanupRule{*platform::Uuid::fromString(id), std::move(pattern), isEnabled, true,
                         std::move(label)};
}

}  // namespace

const std::vector<TextCleanupRule>& defaultCleanupRules() {
  static const std::vector<TextCleanupRule> rules{
      builtIn("04db3a92-6cea-44ac-9d00-c6043f0124d5", "uh", R"((?<!-)\buh+\b(?!-))", true),
      builtIn("3a4ba8ee-bce4-4276-95e7-46aeb7525682", "um", R"((?<!-)\bum+\b(?!-))", true),
      builtIn("b7e83506-661f-4be4-9aea-30e536f93821", "er", R"((?<!-)\ber+\b(?!-))", true),
      builtIn("bcb8b8d5-ae87-4c06-a115-f50bc434bde5", "hm", R"((?<!-)\bhm+\b(?!-))", true),
      builtIn("0944e96c-a874-4e71-8514-3ef075f52076", "ah", R"((?<!-)\bah+\b(?!-))", true),
      builtIn("ab64e597-e6a7-44cf-9d71-38eae9ffba83", "you know",
              R"(\byou know\b(?=,)|(?<=^|[.!?]\s|\n)you know\b)", true),
      builtIn("8cdcab52-2729-43d9-a063-07172dd7dc82", "I mean",
              R"(\bI mean\b(?=,)|(?<=^|[.!?]\s|\n)I mean\b)", true),
      builtIn("ba9c26de-29dd-4a1c-be6a-2af2610e9f50", "so yeah",
              R"(\bso yeah\b(?=,)|(?<=^|[.!?]\s|\n)so yeah\b)", true),
      builtIn("3db3bdbd-0995-4ed1-a99e-91d737ae754a", std::nullopt, R"(\blike\b)", false),
      builtIn("c58d320c-2636-4b3c-9e93-73e273c71e6f", std::nullopt, R"(\bbasically\b)", false),
      builtIn("722b6626-f408-4124-97fa-ede4c959633d", std::nullopt, R"(\bactually\b)", false),
  };
  return rules;
}

std::optional<std::string> cleanupPatternProblem(std::string_view pattern) {
  try {
    const platform::text::Regex regex(pattern, platform::text::RegexOptions::caseInsensitive);
    return std::nullopt;
  } catch (const platform::text::RegexError& error) {
    return std::string(error.what());
  }
}

}  // namespace sayl
