#include "platform/ml/coreml/mil_operation_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform::ml::coreml {
namespace {

// The compiler's spellings seen in compiled folders' histograms, and the program's names.
TEST(MilOperationNamesTest, CompilerNamesAreCamelCaseBehindTheirOpset) {
  struct Name {
    const char* mil;
    const char* compiler;
  };
  for (const Name& name : {
           Name{"add", "add"},
           Name{"read_state", "readState"},
           Name{"write_state", "writeState"},
           Name{"slice_by_index", "sliceByIndex"},
           Name{"layer_norm", "layerNorm"},
           Name{"expand_dims", "expandDims"},
           Name{"reduce_mean", "reduceMean"},
           Name{"reduce_l2_norm", "reduceL2Norm"},
           Name{"range_1d", "range1d"},
           Name{"constexpr_lut_to_dense", "constexprLutToDense"},
           Name{"constexpr_affine_dequantize", "constexprAffineDequantize"},
       }) {
    EXPECT_EQ(compilerOperationName(name.mil), name.compiler);
    for (const char* prefix : {"Ios16.", "Ios17.", "Ios18."}) {
      EXPECT_EQ(milOperationOfHistogramKey(std::string(prefix) + name.compiler),
                std::optional<std::string>(name.mil))
          << prefix << name.compiler;
    }
  }
}

TEST(MilOperationNamesTest, NamesItDoesNotKnowMapToNothing) {
  for (const char* key : {"Ios19.somethingNew", "Ios17.range1D", "Ios17.slice_by_index", ""}) {
    EXPECT_EQ(milOperationOfHistogramKey(key), std::nullopt) << key;
  }
  // Names listed without an opset are capitalised.
  EXPECT_EQ(milOperationOfHistogramKey("Range1d"), std::optional<std::string>("range_1d"));
  EXPECT_EQ(milOperationOfHistogramKey("Tile"), std::optional<std::string>("tile"));
  EXPECT_EQ(milOperationOfHistogramKey("Shape"), std::optional<std::string>("shape"));
  // Refused operations are known, so the histogram can refuse them early.
  EXPECT_EQ(milOperationOfHistogramKey("Ios15.nonMaximumSuppression"),
            std::optional<std::string>("non_maximum_suppression"));
  EXPECT_EQ(milOperationOfHistogramKey("Ios17.whileLoop"),
            std::optional<std::string>("while_loop"));
}

TEST(MilOperationNamesTest, HistogramKeysNameTheOpsetThatDefinesTheOperation) {
  struct Key {
    const char* mil;
    const char* opset;
    const char* key;
  };
  for (const Key& key : {
           Key{"slice_by_index", "ios17", "Ios17.sliceByIndex"},
           Key{"write_state", "CoreML8", "Ios18.writeState"},
           Key{"constexpr_affine_dequantize", "ios17", "Ios16.constexprAffineDequantize"},
           Key{"constexpr_affine_dequantize", "ios16", "Ios16.constexprAffineDequantize"},
           Key{"add", "CoreML7", "Ios17.add"},
           Key{"reduce_mean", "ios18", "Ios16.reduceMean"},
           Key{"range_1d", "ios18", "Range1d"},
           Key{"tile", "ios17", "Tile"},
       }) {
    EXPECT_EQ(histogramKey(key.mil, key.opset), key.key) << key.mil << " in " << key.opset;
  }
  EXPECT_EQ(compiledOpsetName("CoreML8"), "ios18");
  EXPECT_EQ(compiledOpsetName("ios17"), "ios17");
  EXPECT_EQ(compiledOpsetName("CoreMLx"), "CoreMLx");
}

}  // namespace
}  // namespace platform::ml::coreml
