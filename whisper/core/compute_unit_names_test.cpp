#include "whisper/core/compute_unit_names.h"

#include <gtest/gtest.h>

namespace compute_unit_names_test {
namespace {

using platform::ml::MLComputeUnits;

TEST(ComputeUnitNames, EachSettingHasItsCaseNameAndDisplayName) {
  const struct {
    MLComputeUnits units;
    const char* caseName;
    const char* displayName;
  } cases[] = {
      {MLComputeUnits::cpuOnly, "cpuOnly", "CPU"},
      {MLComputeUnits::cpuAndGPU, "cpuAndGPU", "GPU"},
      {MLComputeUnits::all, "all", "All"},
      {MLComputeUnits::cpuAndNeuralEngine, "cpuAndNeuralEngine", "Neural Engine"},
      {static_cast<MLComputeUnits>(7), "unknown", "Unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ferrowind::caseName(c.units), c.caseName);
    EXPECT_EQ(ferrowind::displayName(c.units), c.displayName);
  }
}

}  // namespace
}  // namespace compute_unit_names_test
