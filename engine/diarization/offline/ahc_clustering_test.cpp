#include "engine/diarization/offline/ahc_clustering.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "engine/diarization/offline/centroid_linkage.h"
#include "engine/diarization/offline/testing/clustering_reference.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::ahc_clustering_test {
namespace {

using Embeddings = std::vector<std::vector<double>>;

std::vector<double> flatten(const Embeddings& rows) {
  std::vector<double> flat;
  for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
  return flat;
}

TEST(CentroidLinkageTest, MergesAndHeightsMatchScipyAndFastcluster) {
  platform::testing::TemporaryFolder folder;
  for (const int seed : {1, 2, 3, 4, 5}) {
    const auto reference =
        testing::clusteringReference(folder.path(), "linkage", seed, {"40", "6", "0.9"});
    const Embeddings& points = reference.at("points");
    const std::size_t n = points.size();
    std::vector<double> linkage(4 * (n - 1));
    ASSERT_EQ(centroidLinkage(flatten(points).data(), n, 6, linkage.data(), linkage.size()), 0u);
    for (const char* library : {"scipy", "fastcluster"}) {
      const Embeddings& rows = reference.at(library);
      for (std::size_t i = 0; i + 1 < n; ++i) {
        SCOPED_TRACE(std::string(library) + " seed " + std::to_string(seed) + " row " +
                     std::to_string(i));
        EXPECT_EQ(linkage[4 * i], rows[i][0]);
        EXPECT_EQ(linkage[4 * i + 1], rows[i][1]);
        EXPECT_NEAR(linkage[4 * i + 2], rows[i][2], 1e-9);
        EXPECT_EQ(linkage[4 * i + 3], rows[i][3]);
      }
    }
  }
}

TEST(AHCClusteringTest, LabelsAreTheTopDownCutOfScipysTree) {
  platform::testing::TemporaryFolder folder;
  // Low dimensions give inversions, where the cut must stop at the first node within reach.
  for (const auto& [seed, threshold] :
       std::vector<std::pair<int, std::string>>{{1, "0.8"}, {7, "0.6"}, {11, "1.1"}, {12, "0.3"}}) {
    const auto reference =
        testing::clusteringReference(folder.path(), "linkage", seed, {"60", "3", threshold});
    double cut = 0;
    std::from_chars(threshold.data(), threshold.data() + threshold.size(), cut);
    const auto labels = AHCClustering{}.cluster(reference.at("points"), cut);
    const auto expected = testing::referenceLabels(reference, "labels");
    EXPECT_EQ(std::vector<long long>(labels.begin(), labels.end()), expected) << "seed " << seed;
  }
}

TEST(AHCClusteringTest, EdgeCases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Embeddings embeddings;
    double threshold;
    std::vector<std::int64_t> labels;
  };
  const Case cases[] = {
      {"no embeddings", {}, 0.6, {}},
      {"one embedding", {{1.0, 0.0}}, 0.6, {0}},
      {"empty first embedding", {{}, {}, {}}, 0.6, {0, 0, 0}},
      {"identical at threshold 0", {{1.0, 2.0}, {1.0, 2.0}}, 0.0, {0, 0}},
      {"threshold 2 joins all", {{1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}}, 2.0, {0, 0, 0}},
      {"above 2 is clamped", {{1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}}, 7.0, {0, 0, 0}},
      {"NaN threshold is 0", {{1.0, 0.0}, {0.99, 0.01}, {0.0, 1.0}}, nan, {0, 1, 2}},
      {"first appearance", {{1.0, 0.0}, {0.0, 1.0}, {0.98, 0.05}}, 0.5, {0, 1, 0}},
      {"zero embedding stays zero", {{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}}, 0.5, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AHCClustering{}.cluster(c.embeddings, c.threshold), c.labels) << c.name;
  }
}

TEST(AHCClusteringTest, ALinkageFailureLeavesEveryEmbeddingItsOwnCluster) {
  platform::log::ScopedCaptureSink sink;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Embeddings embeddings{{1.0, 0.0}, {nan, 1.0}, {1.0, 0.0}};
  EXPECT_EQ(AHCClustering{}.cluster(embeddings, 0.6), (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_TRUE(sink.logged("fastcluster failed with status 5"));
}

TEST(AHCClusteringTest, WarnsWhenItSanitisesTheThreshold) {
  platform::log::ScopedCaptureSink sink;
  const Embeddings embeddings{{1.0, 0.0}, {0.0, 1.0}};
  AHCClustering{}.cluster(embeddings, -0.5);
  AHCClustering{}.cluster(embeddings, std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(sink.logged("Clustering threshold -0.5 outside [0, 2]; clamping"));
  EXPECT_TRUE(sink.logged("Clustering threshold is NaN; disabling AHC merging"));
}

TEST(CentroidLinkageTest, ReportsWhatItCannotDo) {
  const std::vector<double> points{0.0, 1.0, 1.0, 0.0, 1.0, 1.0};
  std::vector<double> out(8);
  const auto huge = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  struct Case {
    const char* name;
    const double* points;
    std::size_t n;
    std::size_t d;
    double* out;
    std::size_t capacity;
    std::uint32_t status;
  };
  const Case cases[] = {
      {"null points", nullptr, 3, 2, out.data(), 8, 1},
      {"null output", points.data(), 3, 2, nullptr, 8, 1},
      {"no dimensions", points.data(), 3, 0, out.data(), 8, 1},
      {"too many points", points.data(), huge, 2, out.data(), 8, 2},
      {"short output", points.data(), 3, 2, out.data(), 7, 3},
      {"one point", points.data(), 1, 2, out.data(), 0, 0},
      {"three points", points.data(), 3, 2, out.data(), 8, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centroidLinkage(c.points, c.n, c.d, c.out, c.capacity), c.status) << c.name;
  }
}

}  // namespace
}  // namespace corvane::ahc_clustering_test
