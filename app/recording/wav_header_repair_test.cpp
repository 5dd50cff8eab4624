#include "app/recording/wav_header_repair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/recording/testing/wav_files.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

using testing::ExtraChunk;
using testing::kPlainDataStart;
using testing::readLittleEndian32At;
using testing::writeUnclosedRecording;

struct RepairCase {
  const char* name;
  std::size_t sampleBytes;
  std::vector<ExtraChunk> extraChunks;
  std::string riff;
  std::string wave;
  // The data start; none when the file is not repairable.
  std::optional<std::uint64_t> dataStart;
  std::uint32_t dataSize;
};

// Names the case in test output.
void PrintTo(const RepairCase& testCase, std::ostream* out) { *out << testCase.name; }

class RepairWavHeaderTest : public ::testing::TestWithParam<RepairCase> {
 protected:
  platform::testing::TemporaryFolder folder;
};

std::vector<ExtraChunk> manyChunks(int count) {
  return std::vector<ExtraChunk>(count, ExtraChunk{"LIST", 4});
}

TEST_P(RepairWavHeaderTest, FindsTheDataAndRewritesBothSizes) {
  const auto& param = GetParam();
  const auto file = folder.path() / "sayl-recording-1.wav";
  writeUnclosedRecording(file, param.sampleBytes, param.extraChunks, param.riff, param.wave);
  const auto sizeBefore = std::filesystem::file_size(file);

  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(findWavDataChunk(fd), param.dataStart);
  ::close(fd);

  const auto repaired = repairWavHeader(file);
  EXPECT_EQ(std::filesystem::file_size(file), sizeBefore) << "the file is never cut";
  if (!param.dataStart || param.sampleBytes == 0) {
    EXPECT_EQ(repaired, std::nullopt);
    EXPECT_EQ(readLittleEndian32At(file, 4), 0u) << "left untouched";
    return;
  }
  ASSERT_EQ(repaired, param.dataSize);
  EXPECT_EQ(readLittleEndian32At(file, static_cast<std::streamoff>(*param.dataStart - 4)),
            param.dataSize);
  EXPECT_EQ(readLittleEndian32At(file, 4), *param.dataStart + param.dataSize - 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepairWavHeaderTest,
    ::testing::Values(
        RepairCase{
            "ThreeSecondsBehindAZeroHeader", 192000, {}, "RIFF", "WAVE", kPlainDataStart, 192000},
        RepairCase{"TornLastSampleIsNotCounted", 64002, {}, "RIFF", "WAVE", kPlainDataStart, 64000},
        RepairCase{"OddChunkIsSkippedWithItsPadByte",
                   4000,
                   {{"junk", 13}},
                   "RIFF",
                   "WAVE",
                   kPlainDataStart + 8 + 13 + 1,
                   4000},
        RepairCase{"DataAfterFifteenOtherChunksIsFound", 400, manyChunks(14), "RIFF", "WAVE",
                   kPlainDataStart + 14 * 12, 400},
        RepairCase{"DataAfterSixteenOtherChunksIsNot", 400, manyChunks(15), "RIFF", "WAVE",
                   std::nullopt, 0},
        RepairCase{
            "ChunkSizePastTheEnd", 400, {{"junk", 4, 1000000}}, "RIFF", "WAVE", std::nullopt, 0},
        RepairCase{"NotRiff", 400, {}, "RIFX", "WAVE", std::nullopt, 0},
        RepairCase{"NotWave", 400, {}, "RIFF", "AVI ", std::nullopt, 0},
        RepairCase{"NoSampleBytes", 0, {}, "RIFF", "WAVE", kPlainDataStart, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RepairWavHeader, MissingFileIsNotRepairable) {
  EXPECT_EQ(repairWavHeader("/nonexistent/sayl-recording-x.wav"), std::nullopt);
}

}  // namespace
}  // namespace sayl
