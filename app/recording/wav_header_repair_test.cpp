#include "app/recording/wav_header_repair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// Whatever else stands at a recording's name is left as it is, and a pipe holds nothing up.
TEST(RepairWavHeader, OnlyTheUsersOwnRegularFileReachedWithoutALinkIsRepaired) {
  const platform::testing::TemporaryFolder folder;
  const auto recorded = folder.path() / "recorded.wav";
  writeUnclosedRecording(recorded, 400);
  const auto link = folder.path() / "sayl-recording-link.wav";
  std::filesystem::create_symlink(recorded, link);
  const auto pipe = folder.path() / "sayl-recording-pipe.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(repairWavHeader(link), std::nullopt);
  EXPECT_EQ(repairWavHeader(pipe), std::nullopt);
  EXPECT_EQ(repairWavHeader(recorded), 400u);

  if (::geteuid() != 0) return;  // only root can give a file away
  const auto anotherUsers = folder.path() / "sayl-recording-another.wav";
  writeUnclosedRecording(anotherUsers, 400);
  ASSERT_EQ(::chown(anotherUsers.c_str(), 65534, 65534), 0);
  EXPECT_EQ(repairWavHeader(anotherUsers), std::nullopt);
}

}  // namespace
}  // namespace sayl
