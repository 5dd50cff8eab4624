#include "engine/diarization/offline/vbx_clustering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/diarization/offline/ahc_clustering.h"
#include "engine/diarization/offline/testing/clustering_reference.h"
#include "engine/foundation/asr_error.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::vbx_clustering_test {
namespace {

using Rows = std::vector<std::vector<double>>;

OfflineDiarizerConfig configWith(double tolerance, std::int64_t iterations) {
  OfflineDiarizerConfig config;
  config.vbx.convergenceTolerance = tolerance;
  config.vbx.maxIterations = iterations;
  return config;
}

std::vector<std::int64_t> labelsOf(const std::vector<double>& row) {
  return std::vector<std::int64_t>(row.begin(), row.end());
}

void expectElboNeverFalls(const std::vector<double>& elbos) {
  for (std::size_t i = 1; i < elbos.size(); ++i) {
    EXPECT_GE(elbos[i], elbos[i - 1] - 1e-9 * std::abs(elbos[i - 1])) << "iteration " << i;
  }
}

TEST(VBxClusteringTest, MatchesTheNumpyTranscription) {
  platform::testing::TemporaryFolder folder;
  for (const auto& [seed, s] : std::vector<std::pair<int, int>>{{1, 2}, {2, 4}, {3, 7}}) {
    const auto reference =
        testing::clusteringReference(folder.path(), "vbx", seed, {"120", "10", std::to_string(s)});
    const auto& params = reference.at("params").at(0);
    OfflineDiarizerConfig config = configWith(params[2], static_cast<std::int64_t>(params[3]));
    config.clustering.warmStartFa = params[0];
    config.clustering.warmStartFb = params[1];
    const VBxClustering vbx(config, reference.at("psi").at(0));
    const auto output = vbx.cluster(reference.at("points"), labelsOf(reference.at("warm").at(0)));

    const Rows& gamma = reference.at("gamma");
    ASSERT_EQ(output.gamma.size(), gamma.size());
    for (std::size_t t = 0; t < gamma.size(); ++t) {
      for (std::size_t c = 0; c < gamma[t].size(); ++c) {
        ASSERT_NEAR(output.gamma[t][c], gamma[t][c], 1e-9) << "seed " << seed << " row " << t;
      }
    }
    const auto& pi = reference.at("pi").at(0);
    for (std::size_t c = 0; c < pi.size(); ++c) EXPECT_NEAR(output.pi[c], pi[c], 1e-9);
    const auto& elbos = reference.at("elbos").at(0);
    ASSERT_EQ(output.elbos.size(), elbos.size());
    for (std::size_t k = 0; k < elbos.size(); ++k) {
      EXPECT_NEAR(output.elbos[k], elbos[k], 1e-9 * std::abs(elbos[k]));
    }
    expectElboNeverFalls(output.elbos);
    EXPECT_EQ(output.numClusters, s);
  }
}

TEST(VBxClusteringTest, RecoversThreePldaSpeakersFromTheAgglomerativeStart) {
  platform::testing::TemporaryFolder folder;
  for (const int seed : {5, 6}) {
    const auto reference = testing::clusteringReference(folder.path(), "speakers", seed, {"150"});
    const Rows& points = reference.at("points");
    const auto warm = AHCClustering{}.cluster(points, 0.6);
    const VBxClustering vbx(configWith(1e-4, 20), reference.at("psi").at(0));
    const auto output = vbx.cluster(points, warm);
    expectElboNeverFalls(output.elbos);
    const auto& hard = output.hardClusters.at(0);
    const double score =
        testing::adjustedRandScore(folder.path(), std::vector<long long>(hard.begin(), hard.end()),
                                   testing::referenceLabels(reference, "truth"));
    EXPECT_GE(score, 0.95) << "seed " << seed;
  }
}

TEST(VBxClusteringTest, OneWarmStartClusterSettlesAfterTwoIterations) {
  const Rows features{{0.1, 0.2}, {0.3, -0.1}, {-0.2, 0.4}};
  const VBxClustering vbx(configWith(1e-4, 20), {1.0, 2.0});
  for (const std::vector<std::int64_t>& warm :
       {std::vector<std::int64_t>{0, 0, 0}, std::vector<std::int64_t>{}}) {
    const auto output = vbx.cluster(features, warm);
    EXPECT_EQ(output.gamma, (Rows{{1.0}, {1.0}, {1.0}}));
    EXPECT_EQ(output.pi, std::vector<double>{1.0});
    EXPECT_EQ(output.elbos.size(), 2u);
    EXPECT_EQ(output.numClusters, 1);
  }
}

TEST(VBxClusteringTest, WithoutIterationsTheSmoothedWarmStartIsTheAnswer) {
  const Rows features{{0.1, 0.2}, {0.3, -0.1}, {-0.2, 0.4}};
  const auto output = VBxClustering(configWith(1e-4, 0), {1.0, 1.0}).cluster(features, {{0, 0, 1}});
  const double high = std::exp(7.0) / (std::exp(7.0) + 1.0);
  const double low = 1.0 / (std::exp(7.0) + 1.0);
  const Rows expected{{high, low}, {high, low}, {low, high}};
  for (std::size_t t = 0; t < 3; ++t) {
    EXPECT_NEAR(output.gamma[t][0], expected[t][0], 1e-15);
    EXPECT_NEAR(output.gamma[t][1], expected[t][1], 1e-15);
  }
  EXPECT_EQ(output.pi, (std::vector<double>{0.5, 0.5}));
  EXPECT_TRUE(output.elbos.empty());
  EXPECT_EQ(output.hardClusters, (std::vector<std::vector<std::int64_t>>{{0, 0, 1}}));
}

TEST(VBxClusteringTest, APsiOfTheWrongLengthActsAsOnesWithAWarning) {
  platform::log::ScopedCaptureSink sink;
  const Rows features{{0.1, 0.2, 1.0}, {0.3, -0.1, 0.5}, {-0.2, 0.4, -1.0}, {2.0, 0.1, 0.0}};
  const std::vector<std::int64_t> warm{0, 0, 1, 1};
  const auto wrong = VBxClustering(configWith(1e-6, 10), {2.0, 3.0}).cluster(features, warm);
  const auto ones = VBxClustering(configWith(1e-6, 10), {1.0, 1.0, 1.0}).cluster(features, warm);
  EXPECT_EQ(wrong.gamma, ones.gamma);
  EXPECT_EQ(wrong.elbos, ones.elbos);
  bool warned = false;
  for (const auto& record : sink.records()) {
    warned |= record.message ==
              "PLDA psi dimension (2) mismatches rho dimension (3); falling back to identity";
  }
  EXPECT_TRUE(warned);
}

TEST(VBxClusteringTest, EmptyInputGivesAnEmptyOutput) {
  const VBxClustering vbx(configWith(1e-4, 20), {});
  for (const Rows& features : {Rows{}, Rows{{}, {}}}) {
    const auto output = vbx.cluster(features, {});
    EXPECT_TRUE(output.gamma.empty());
    EXPECT_EQ(output.numClusters, 0);
    EXPECT_FALSE(output.originalClusterCount.has_value());
  }
}

TEST(VBxClusteringTest, RefusesDimensionsBeyondBlas) {
  const std::size_t huge = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  struct Case {
    std::size_t n, d, s;
    const char* message;
  };
  const Case cases[] = {{huge, 1, 1, "VBx frame count exceeds supported range"},
                        {1, 1, huge, "VBx speaker count exceeds supported range"},
                        {1, huge, 1, "VBx feature dimension exceeds supported range"}};
  for (const Case& c : cases) {
    try {
      VBxClustering::runVBx({}, c.n, c.d, {}, {}, c.s, 1e-4, 0.07, 0.8, 7.0, 1);
      ADD_FAILURE() << c.message;
    } catch (const ASRError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

VBxOutput outputPreferring(const std::vector<std::size_t>& clusters, std::vector<double> pi) {
  VBxOutput output;
  for (const std::size_t c : clusters) {
    std::vector<double> row(pi.size(), 0.0);
    row[c] = 1.0;
    output.gamma.push_back(row);
  }
  output.numClusters = static_cast<std::int64_t>(pi.size());
  output.pi = std::move(pi);
  return output;
}

TEST(VBxClusteringTest, ReclustersCountsOutsideTheBounds) {
  const Rows embeddings{{1.0, 0.0},  {0.99, 0.1}, {0.0, 1.0},
                        {0.1, 0.99}, {-1.0, 0.0}, {-0.99, 0.1}};
  struct Case {
    const char* name;
    VBxOutput output;
    std::optional<SpeakerCountConstraints> constraints;
    bool adjusted;
    std::int64_t clusters;
    std::optional<std::int64_t> original;
  };
  const Case cases[] = {
      {"no constraints", outputPreferring({0, 0, 0, 0, 0, 0}, {1.0}), std::nullopt, false, 1, {}},
      {"inside the bounds",
       outputPreferring({0, 0, 1, 1, 1, 1}, {0.5, 0.5}),
       SpeakerCountConstraints{std::nullopt, 2, 3},
       false,
       2,
       {}},
      {"one speaker, two wanted", outputPreferring({0, 0, 0, 0, 0, 0}, {1.0}),
       SpeakerCountConstraints{2, 2, 2}, true, 2, 1},
      {"three assigned, five active",
       outputPreferring({0, 1, 2, 0, 1, 2}, {0.2, 0.2, 0.2, 0.2, 0.2}),
       SpeakerCountConstraints{std::nullopt, 2, 4}, true, 4, 5},
      {"target beyond the embeddings", outputPreferring({0, 0, 0, 0, 0, 0}, {1.0}),
       SpeakerCountConstraints{6, 6, 6}, true, 6, 1},
  };
  for (const Case& c : cases) {
    const auto result = VBxClustering::enforceSpeakerBounds(c.output, embeddings, c.constraints);
    EXPECT_EQ(result.wasAdjusted, c.adjusted) << c.name;
    EXPECT_EQ(result.numClusters, c.clusters) << c.name;
    EXPECT_EQ(result.originalClusterCount, c.original) << c.name;
    EXPECT_EQ(result.gamma, c.output.gamma) << c.name;
    if (c.adjusted) {
      EXPECT_EQ(result.centroids.size(), static_cast<std::size_t>(c.clusters));
    }
  }
  const auto split = VBxClustering::enforceSpeakerBounds(cases[2].output, embeddings,
                                                         SpeakerCountConstraints{3, 3, 3});
  EXPECT_EQ(split.hardClusters.at(0),
            (std::vector<std::int64_t>{split.hardClusters[0][0], split.hardClusters[0][0],
                                       split.hardClusters[0][2], split.hardClusters[0][2],
                                       split.hardClusters[0][4], split.hardClusters[0][4]}));
  const auto own =
      VBxClustering::enforceSpeakerBounds(cases[4].output, embeddings, cases[4].constraints);
  EXPECT_EQ(own.hardClusters.at(0), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace corvane::vbx_clustering_test
