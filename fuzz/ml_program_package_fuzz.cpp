// The protobuf messages of an ML Program package's model file and of a compiled
// container: the model description and the program, which compilation writes back as text.
#include "fuzz/fuzz_support.h"
#include "platform/ml/coreml/mil_parser.h"
#include "platform/ml/coreml/mil_program_proto.h"
#include "platform/ml/coreml/mil_text_writer.h"
#include "platform/ml/coreml/model_description_proto.h"
#include "platform/ml/ml_model_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = sayl::fuzz::textOf(data, size);
  try {
    platform::ml::coreml::decodeModelDescription(bytes, "fuzz");
  } catch (const platform::ml::MLModelError& error) {
    sayl::fuzz::require(error.kind() == platform::ml::MLModelErrorKind::io,
                        "a refused description is an I/O error");
  }
  try {
    const auto program = platform::ml::coreml::decodeMilProgram(bytes, "fuzz");
    // What decodes writes as text that parses back to the same operations.
    const auto reread = platform::ml::coreml::parseMilProgram(
        platform::ml::coreml::milProgramText(program), "fuzz");
    sayl::fuzz::require(reread.functions.size() == program.functions.size(),
                        "the text keeps every function");
    for (std::size_t i = 0; i < program.functions.size(); ++i) {
      sayl::fuzz::require(
          reread.functions[i].operations.size() == program.functions[i].operations.size(),
          "the text keeps every operation");
    }
  } catch (const platform::ml::MLModelError&) {
    // Refusals are answers: malformed bytes, names that are no identifiers, control flow.
  }
  return 0;
}
