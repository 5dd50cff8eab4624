#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ml::coreml {

// The binary "coremldata.bin" of a compiled ML Program: a fixed header (the model type 502,
// the format version, the target "generic"), the size of the model description that
// follows, and a trailer per function. Our own compiled folders hold JSON there instead, so the
// first byte tells the two apart.
struct CompiledProgramContainer {
  static constexpr std::uint32_t kProgramModelType = 502;

  std::uint32_t formatVersion = 0;
  std::string_view description;  // the model description as the compiler wrote it

  // True when `bytes` start like the binary container rather than our JSON description.
  static bool looksLikeContainer(std::string_view bytes);
  // Throws MLModelError(io) when the header's first field names a model type other than an
  // ML Program (the older NeuralNetwork format, a pipeline, a tree ensemble, ...). A header
  // whose first field is none of them may be a newer compiler's layout.
  static void refuseOtherModelType(std::string_view bytes, const std::string& origin);
  // Checks the header and the description's bounds. Throws MLModelError(io) for a file that is
  // not such a container, naming the model type for one that is not an ML Program (the older
  // NeuralNetwork format, a pipeline).
  static CompiledProgramContainer read(std::string_view bytes, const std::string& origin);
  // The container of an ML Program with `functions` functions and this model description.
  static std::string write(std::uint32_t formatVersion, std::string_view description,
                           std::size_t functions);
};

}  // namespace platform::ml::coreml
