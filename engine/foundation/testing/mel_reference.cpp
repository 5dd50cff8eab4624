#include "engine/foundation/testing/mel_reference.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace corvane::testing {

std::vector<float> numpyMelFeatures(const std::filesystem::path& folder,
                                    const std::vector<float>& signal, const std::string& settings) {
  const auto input = folder / "mel_reference_signal.f32";
  const auto output = folder / "mel_reference_features.f32";
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(signal.data()),
             static_cast<std::streamsize>(signal.size() * sizeof(float)));
  const std::string command = std::string("/usr/bin/python3 '") + SAYL_MEL_REFERENCE + "' '" +
                              input.string() + "' '" + output.string() + "' " + settings;
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("the numpy mel reference failed: " + command);
  }
  std::ifstream in(output, std::ios::binary | std::ios::ate);
  std::vector<float> features(static_cast<std::size_t>(in.tellg()) / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(features.data()),
          static_cast<std::streamsize>(features.size() * sizeof(float)));
  return features;
}

}  // namespace corvane::testing
