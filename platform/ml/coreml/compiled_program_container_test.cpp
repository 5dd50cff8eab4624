#include "platform/ml/coreml/compiled_program_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ml/ml_model_error.h"

namespace platform::ml::coreml {
namespace compiled_program_container_test {

void putField(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The documented layout: model type, format version, "generic", the description's size
// at 0x4B and the description at 0x53, then a trailer per function.
std::string container(std::uint32_t modelType, const std::string& description) {
  std::string bytes(0x53, '\0');
  putField(bytes, 0, modelType, 4);
  putField(bytes, 4, 9, 4);
  putField(bytes, 0x1C, 7, 4);
  bytes.replace(0x24, 7, "generic");
  putField(bytes, 0x4B, description.size(), 8);
  bytes += description;
  bytes += std::string(16, '\0');
  return bytes;
}

TEST(CompiledProgramContainerTest, ReadsTheHeaderAndTheDescriptionBounds) {
  const std::string bytes = container(502, "description");
  EXPECT_TRUE(CompiledProgramContainer::looksLikeContainer(bytes));
  const auto read = CompiledProgramContainer::read(bytes, "coremldata.bin");
  EXPECT_EQ(read.formatVersion, 9U);
  EXPECT_EQ(read.description, "description");
  EXPECT_FALSE(CompiledProgramContainer::looksLikeContainer(R"({"inputs": []})"));
}

TEST(CompiledProgramContainerTest, RefusesOtherModelTypesAndSizesPastTheEnd) {
  struct Refused {
    std::string bytes;
    const char* says;
  };
  std::string huge = container(502, "x");
  putField(huge, 0x4B, ~std::uint64_t{0}, 8);
  for (const Refused& refused : std::vector<Refused>{
           {container(500, ""), "model type 500"},
           {container(502, "").substr(0, 0x40), "shorter than its header"},
           {huge, "past the end"},
       }) {
    try {
      CompiledProgramContainer::read(refused.bytes, "coremldata.bin");
      ADD_FAILURE() << refused.says;
    } catch (const MLModelError& error) {
      EXPECT_NE(std::string(error.what()).find(refused.says), std::string::npos) << error.what();
    }
  }
}

// A first field that names another model type is refused; anything else may be a newer
// compiler's header, which the loader reads around.
TEST(CompiledProgramContainerTest, RefusesOnlyHeadersNamingAnotherModelType) {
  for (const std::uint32_t other : {200U, 202U, 303U, 500U, 2004U, 3000U}) {
    EXPECT_THROW(CompiledProgramContainer::refuseOtherModelType(container(other, ""), "c"),
                 MLModelError)
        << other;
  }
  for (const std::uint32_t program : {502U, 503U, 0x7F000000U}) {
    EXPECT_NO_THROW(CompiledProgramContainer::refuseOtherModelType(container(program, ""), "c"))
        << program;
  }
}

}  // namespace compiled_program_container_test
}  // namespace platform::ml::coreml
