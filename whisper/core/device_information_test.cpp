#include "whisper/core/device_information.h"

#include <gtest/gtest.h>

namespace device_information_test {
namespace {

using ferrowind::DeviceInformation;

TEST(DeviceInformation, ReadsTheFirstProcessorAndTheProductName) {
  const DeviceInformation info = DeviceInformation::parse(
      "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel name\t: Some CPU @ "
      "2.00GHz\n"
      "cpu cores\t: 4\n\nprocessor\t: 1\nvendor_id\t: GenuineIntel\nmodel name\t: Some CPU @ "
      "2.00GHz\n",
      "ThinkBox 14\n");
  EXPECT_EQ(info.cpuBrandString, "Some CPU @ 2.00GHz");
  EXPECT_EQ(info.cpuVendor, "GenuineIntel");
  EXPECT_EQ(info.cpuFamily, "6");
  EXPECT_EQ(info.cpuCoreCount, "4");
  EXPECT_EQ(info.cpuThreadCount, "2");
  EXPECT_EQ(info.hardwareModelName, "ThinkBox 14");
  EXPECT_EQ(DeviceInformation::parse("", ""), DeviceInformation{});
}

TEST(SmallHelpers, GlobsAndRounds) {
  const std::vector<std::string> names = {"openai_whisper-base", "openai_whisper-base.en",
                                          "distil/large", "openai_whisper-tiny"};
  EXPECT_EQ(ferrowind::filterByGlob("*base*", names),
            (std::vector<std::string>{"openai_whisper-base", "openai_whisper-base.en"}));
  EXPECT_EQ(ferrowind::filterByGlob("distil*", names), std::vector<std::string>{"distil/large"});
  EXPECT_FLOAT_EQ(ferrowind::roundedToDecimalPlaces(0.125f, 2), 0.13f);
  EXPECT_FLOAT_EQ(ferrowind::roundedToDecimalPlaces(1.2349f, 2), 1.23f);
  EXPECT_FLOAT_EQ(ferrowind::roundedToDecimalPlaces(-0.125f, 2), -0.13f);
  EXPECT_FLOAT_EQ(ferrowind::roundedToDecimalPlaces(2.71828f, 3), 2.718f);
}

}  // namespace
}  // namespace device_information_test
