#include "engine/diarization/offline/kmeans_clustering.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/diarization/offline/testing/clustering_reference.h"
#include "engine/diarization/offline/vbx_clustering.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::kmeans_clustering_test {
namespace {

using Embeddings = std::vector<std::vector<double>>;

TEST(KMeansClusteringTest, TheBestOfTenSeedsFindsScikitLearnsPartitionOfSeparatedBlobs) {
  platform::testing::TemporaryFolder folder;
  for (const auto& [seed, k] : std::vector<std::pair<int, int>>{{1, 3}, {2, 4}, {3, 2}}) {
    const auto reference =
        testing::clusteringReference(folder.path(), "kmeans", seed, {"80", std::to_string(k)});
    // One seed may start two centroids in one blob; re-clustering keeps the best of ten.
    VBxOutput oneSpeaker;
    oneSpeaker.gamma.assign(80, {1.0});
    oneSpeaker.pi = {1.0};
    const auto result = VBxClustering::enforceSpeakerBounds(oneSpeaker, reference.at("points"),
                                                            SpeakerCountConstraints{k, k, k});
    const auto& labels = result.hardClusters.at(0);
    EXPECT_TRUE(testing::samePartition(std::vector<long long>(labels.begin(), labels.end()),
                                       testing::referenceLabels(reference, "labels")))
        << "case " << seed;
    EXPECT_EQ(result.centroids.size(), static_cast<std::size_t>(k));
  }
}

TEST(KMeansClusteringTest, EqualSeedsGiveEqualClustersAndNoSeedIsSeedZero) {
  Embeddings embeddings;
  for (int i = 0; i < 40; ++i) {
    embeddings.push_back({std::sin(i * 0.7), std::cos(i * 1.3), std::sin(i * 0.2 + 1.0)});
  }
  const auto first = KMeansClustering::cluster(embeddings, 4, 100, 42);
  const auto second = KMeansClustering::cluster(embeddings, 4, 100, 42);
  EXPECT_EQ(first.labels, second.labels);
  EXPECT_EQ(first.centroids, second.centroids);
  const auto unseeded = KMeansClustering::cluster(embeddings, 4, 100);
  const auto zero = KMeansClustering::cluster(embeddings, 4, 100, 0);
  EXPECT_EQ(unseeded.labels, zero.labels);
  EXPECT_EQ(unseeded.centroids, zero.centroids);
}

TEST(KMeansClusteringTest, DegenerateInputsGiveTheirFixedResults) {
  const Embeddings three{{3.0, 4.0}, {0.0, 2.0}, {1.0, 0.0}};
  const auto own = KMeansClustering::cluster(three, 3, 100, 1);
  EXPECT_EQ(own.labels, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(own.centroids, three);  // as given, not scaled
  EXPECT_EQ(KMeansClustering::cluster(three, 7, 100).centroids, three);

  const auto none = KMeansClustering::cluster(three, 0, 100);
  EXPECT_EQ(none.labels, (std::vector<std::int64_t>{0, 0, 0}));
  EXPECT_TRUE(none.centroids.empty());
  EXPECT_TRUE(KMeansClustering::cluster({}, 2, 100).labels.empty());
  EXPECT_EQ(KMeansClustering::cluster(Embeddings{{}, {}}, 1, 100).labels,
            (std::vector<std::int64_t>{0, 0}));

  // No iterations: the initial draw, scaled to unit length.
  const auto initial = KMeansClustering::cluster(three, 2, 0, 5);
  EXPECT_EQ(initial.labels, (std::vector<std::int64_t>{0, 0, 0}));
  ASSERT_EQ(initial.centroids.size(), 2u);
  for (const auto& centroid : initial.centroids) {
    EXPECT_NEAR(std::hypot(centroid[0], centroid[1]), 1.0, 1e-12);
  }
}

TEST(KMeansClusteringTest, TinyEmbeddingsAreUsedAsTheyAre) {
  const Embeddings tiny{{1e-11, 0.0}, {1e-11, 0.0}, {1e-11, 0.0}};
  const auto result = KMeansClustering::cluster(tiny, 1, 0);
  EXPECT_EQ(result.centroids, (Embeddings{{1e-11, 0.0}}));
}

TEST(KMeansClusteringTest, AFirstAssignmentOfAllZerosEndsAtOnceWithTheInitialCentroids) {
  const Embeddings same{{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}};
  const auto result = KMeansClustering::cluster(same, 2, 100, 9);
  EXPECT_EQ(result.labels, (std::vector<std::int64_t>(4, 0)));
  const double unit = 1.0 / std::sqrt(2.0);
  EXPECT_EQ(result.centroids, (Embeddings{{unit, unit}, {unit, unit}}));
}

TEST(KMeansRNGTest, IsALinearCongruentialGeneratorWithUnbiasedBoundedDraws) {
  KMeansRNG generator(std::nullopt);
  EXPECT_EQ(generator.next(), 1442695040888963407ULL);
  EXPECT_EQ(generator.next(),
            1442695040888963407ULL * 6364136223846793005ULL + 1442695040888963407ULL);
  KMeansRNG draws(7);
  std::vector<int> seen(6, 0);
  for (int i = 0; i < 600; ++i) {
    const std::uint64_t value = draws.bounded(6);
    ASSERT_LT(value, 6u);
    ++seen[value];
  }
  for (const int count : seen) EXPECT_GT(count, 50);
}

}  // namespace
}  // namespace corvane::kmeans_clustering_test
