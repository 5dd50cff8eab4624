#include "engine/diarization/testing/der_reference_cases.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace corvane::testing {

std::istringstream derReferenceCases(const std::filesystem::path& folder, const std::string& kind,
                                     int seed, int count) {
  const auto output = folder / ("der_reference_" + kind + ".txt");
  const std::string command = std::string("/usr/bin/python3 '") + SAYL_DER_REFERENCE + "' " + kind +
                              " " + std::to_string(seed) + " " + std::to_string(count) + " '" +
                              output.string() + "'";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("the diarization reference failed: " + command);
  }
  std::ifstream in(output);
  std::ostringstream text;
  text << in.rdbuf();
  return std::istringstream(text.str());
}

double referenceNumber(const std::string& text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("not a number from the reference: " + text);
  }
  return value;
}

}  // namespace corvane::testing
