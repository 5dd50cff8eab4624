// The weight blob file of a compiled ML Program and its container header: the first eight
// bytes of the input pick the blob's metadata offset, the rest is the file.
#include <cstring>
#include <span>

#include "fuzz/fuzz_support.h"
#include "platform/ml/coreml/compiled_program_container.h"
#include "platform/ml/coreml/weight_blob_file.h"
#include "platform/ml/ml_model_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t offset = 0;
  std::memcpy(&offset, data, sizeof offset);
  const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data) + 8, size - 8);
  try {
    const auto blob = platform::ml::coreml::findWeightBlob(file, offset, "fuzz");
    sayl::fuzz::require(blob.bytes.data() >= file.data() &&
                            blob.bytes.data() + blob.bytes.size() <= file.data() + file.size(),
                        "a blob lies inside its file");
  } catch (const platform::ml::MLModelError& error) {
    sayl::fuzz::require(error.kind() == platform::ml::MLModelErrorKind::io,
                        "a refused weight file is an I/O error");
  }
  try {
    const auto container = platform::ml::coreml::CompiledProgramContainer::read(
        sayl::fuzz::textOf(data + 8, size - 8), "fuzz");
    sayl::fuzz::require(container.description.data() + container.description.size() <=
                            reinterpret_cast<const char*>(data) + size,
                        "the description lies inside its container");
  } catch (const platform::ml::MLModelError& error) {
    sayl::fuzz::require(error.kind() == platform::ml::MLModelErrorKind::io,
                        "a refused container is an I/O error");
  }
  return 0;
}
