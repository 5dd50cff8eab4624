#include "engine/asr/nemotron/nemotron_chunk_size.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

TEST(NemotronChunkSizeTest, EachSizeNamesItsRepositoryAndFolder) {
  struct Case {
    NemotronChunkSize size;
    std::int64_t milliseconds;
    Repo repo;
    const char* folder;
  };
  const Case cases[] = {
      {NemotronChunkSize::ms2240, 2240, Repo::nemotronStreaming2240, "nemotron_coreml_2240ms"},
      {NemotronChunkSize::ms1120, 1120, Repo::nemotronStreaming1120, "nemotron_coreml_1120ms"},
      {NemotronChunkSize::ms560, 560, Repo::nemotronStreaming560, "nemotron_coreml_560ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(rawValue(c.size), c.milliseconds);
    EXPECT_EQ(nemotronChunkSizeFromRawValue(c.milliseconds), c.size);
    EXPECT_EQ(repo(c.size), c.repo);
    EXPECT_EQ(subdirectory(c.size), c.folder);
  }
  const auto all = allNemotronChunkSizes();
  EXPECT_EQ(std::vector<NemotronChunkSize>(all.begin(), all.end()),
            (std::vector{NemotronChunkSize::ms2240, NemotronChunkSize::ms1120,
                         NemotronChunkSize::ms560}));
}

TEST(NemotronChunkSizeTest, OtherLengthsAreNoChunkSize) {
  for (std::int64_t milliseconds : {0, 1000, -560, 320}) {
    EXPECT_FALSE(nemotronChunkSizeFromRawValue(milliseconds).has_value()) << milliseconds;
  }
}

}  // namespace
}  // namespace corvane
