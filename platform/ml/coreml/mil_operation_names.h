#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::ml::coreml {

// The compiler lists a function's operations in "metadata.json" under its own spelling of
// their names: camel case behind the opset that defines the operation ("Ios18.writeState" for
// write_state, "Ios16.constexprAffineDequantize"), a few capitalised without an opset
// ("Range1d" for range_1d, "Tile"). One rule
// turns a program's name into the compiler's; the way back looks the rule up over every
// operation this runtime knows, so the two directions cannot drift apart.
std::string compilerOperationName(std::string_view milName);

// The program's name of a histogram key ("Ios17.sliceByIndex" -> "slice_by_index", "Tile" ->
// "tile"), whatever opset prefix it has; none for a name that is no operation this runtime
// knows of.
std::optional<std::string> milOperationOfHistogramKey(std::string_view key);

// The opset a compiled program names for a package's opset ("CoreML8" -> "ios18"); other
// names are kept.
std::string compiledOpsetName(std::string_view opset);

// The histogram key of an operation of a function in `opset` (a compiled or a package's
// opset name): "Ios17.sliceByIndex", "Ios16.constexprAffineDequantize" in an ios17 function,
// "Range1d".
std::string histogramKey(std::string_view milName, std::string_view opset);

}  // namespace platform::ml::coreml
