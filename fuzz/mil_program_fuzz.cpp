// The text form of an ML Program ("model.mil" of a compiled model folder).
#include "fuzz/fuzz_support.h"
#include "platform/ml/coreml/mil_parser.h"
#include "platform/ml/ml_model_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto program =
        platform::ml::coreml::parseMilProgram(sayl::fuzz::textOf(data, size), "fuzz");
    for (const auto& function : program.functions) {
      for (const auto& operation : function.operations) {
        sayl::fuzz::require(!operation.type.empty(), "every operation has a type");
      }
    }
  } catch (const platform::ml::MLModelError& error) {
    // A well-formed control-flow block is refused as what the runtime cannot run, like an
    // unsupported operation; anything else refused is text that does not read.
    const bool controlFlow =
        std::string_view(error.what()).find("control-flow block") != std::string_view::npos;
    sayl::fuzz::require(error.kind() == (controlFlow ? platform::ml::MLModelErrorKind::customLayer
                                                     : platform::ml::MLModelErrorKind::io),
                        "a refused program is an I/O error, or an unsupported layer for control "
                        "flow");
  }
  return 0;
}
