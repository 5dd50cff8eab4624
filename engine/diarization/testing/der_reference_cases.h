#pragma once

#include <filesystem>
#include <sstream>
#include <string>

namespace corvane::testing {

// Random cases with their answers from tools/engine/diarization/der_reference.py (numpy and
// scipy), `kind` "assignment" or "der", as a stream of the script's lines. Throws
// std::runtime_error when the script fails.
std::istringstream derReferenceCases(const std::filesystem::path& folder, const std::string& kind,
                                     int seed, int count);

// A number as the script writes it (Python's repr, "nan" included), whatever the locale.
double referenceNumber(const std::string& text);

}  // namespace corvane::testing
