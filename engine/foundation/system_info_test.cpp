#include "engine/foundation/system_info.h"

#include <gtest/gtest.h>

#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/testing/decimal_comma_locale.h"

namespace corvane {
namespace {

SystemInfo::HostFacts facts() {
  SystemInfo::HostFacts host;
  host.operatingSystem = "Linux 6.1.0";
  host.architecture = "x86_64";
  host.cpuBrand = "Example CPU @ 3.00GHz";
  host.hardwareModel = "Board 7";
  host.activeProcessors = 2;
  host.processors = 4;
  host.physicalMemoryBytes = 16ull << 30;
  return host;
}

TEST(SystemInfoTest, HostLineLabelsAndFallbacks) {
  SystemInfo::HostFacts host = facts();
  EXPECT_EQ(SystemInfo::hostEnvironmentSummary(host),
            "Linux 6.1.0, arch=x86_64, chip=Example CPU @ 3.00GHz, cores=2/4, mem=16 GB, "
            "rosetta=false");
  host.cpuBrand.reset();
  EXPECT_NE(SystemInfo::hostEnvironmentSummary(host).find("chip=Board 7,"), std::string::npos);
  host.hardwareModel.reset();
  EXPECT_NE(SystemInfo::hostEnvironmentSummary(host).find("chip=UnknownChip,"), std::string::npos);
  host.cpuBrand = "";
  EXPECT_NE(SystemInfo::hostEnvironmentSummary(host).find("chip=,"), std::string::npos);
}

const std::vector<std::pair<std::uint64_t, std::string>> kMemorySizes{
    {16ull << 30, "16 GB"},   {8ull << 30, "8 GB"}, {(15ull << 30) / 2, "7.5 GB"},
    {512ull << 20, "512 MB"}, {0, "0 bytes"},       {1ull << 40, "1 TB"}};

TEST(SystemInfoTest, MemoryFormatting) {
  for (const auto& [bytes, text] : kMemorySizes) EXPECT_EQ(SystemInfo::formatMemory(bytes), text);
}

TEST(SystemInfoTest, MemoryFormattingKeepsThePointUnderADecimalCommaLocale) {
  const platform::testing::DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.whyInactive();
  for (const auto& [bytes, text] : kMemorySizes) EXPECT_EQ(SystemInfo::formatMemory(bytes), text);
}

TEST(SystemInfoTest, ThisHost) {
  const std::string line = SystemInfo::hostEnvironmentSummary();
  EXPECT_NE(line.find(", arch="), std::string::npos);
  EXPECT_NE(line.find(", cores="), std::string::npos);
  EXPECT_TRUE(line.ends_with(", rosetta=false")) << line;
  const auto resident = SystemInfo::residentMemoryBytes();
  ASSERT_TRUE(resident);
  EXPECT_GT(*resident, 0u);
}

TEST(SystemInfoReporterTest, LogsTheHostLineOnce) {
  const auto saved = platform::log::logSettings();
  platform::log::setLogSettings({platform::log::Level::debug, false, false});
  const platform::log::ScopedCaptureSink capture;
  SystemInfoReporter reporter;
  const AppLogger logger("DownloadUtils");
  reporter.logOnce(logger);
  reporter.logOnce(logger);
  platform::log::setLogSettings(saved);

  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_TRUE(capture.records()[0].message.starts_with("Host environment: "));
  EXPECT_EQ(capture.records()[0].level, platform::log::Level::info);
  EXPECT_TRUE(reporter.didLog());
}

}  // namespace
}  // namespace corvane
