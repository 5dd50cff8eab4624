#include "engine/asr/parakeet/asr_models.h"

#include <gtest/gtest.h>

#include "engine/models/repo.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using P = ParakeetEncoderPrecision;
using V = AsrModelVersion;

struct VersionCase {
  V version;
  int blank;
  int hidden;
  int layers;
  bool fused;
  bool v3Family;
  Repo repository;
  const char* folder;
};

TEST(AsrModelVersionTest, EveryVersionHasItsConstantsAndFolder) {
  const VersionCase cases[] = {
      {V::v2, 1024, 1024, 2, false, false, Repo::parakeetV2, "parakeet-tdt-0.6b-v2"},
      {V::v3, 8192, 1024, 2, false, true, Repo::parakeetV3, "parakeet-tdt-0.6b-v3"},
      {V::redux, 8192, 1024, 2, false, true, Repo::parakeetRedux, "parakeet-redux"},
      {V::ultra, 8192, 1024, 2, false, true, Repo::parakeetUltra, "parakeet-ultra"},
      {V::phonon2, 8192, 1024, 2, false, true, Repo::phonon2, "divive-2"},
      {V::tdtCtc110m, 1024, 512, 1, true, false, Repo::parakeetTdtCtc110m, "parakeet-tdt-ctc-110m"},
      {V::tdtJa, 3072, 1024, 2, false, false, Repo::parakeetJa, "parakeet-ja"},
  };
  ASSERT_EQ(allAsrModelVersions().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const VersionCase& c = cases[i];
    SCOPED_TRACE(caseName(c.version));
    EXPECT_EQ(allAsrModelVersions()[i], c.version);
    EXPECT_EQ(blankId(c.version), c.blank);
    EXPECT_EQ(encoderHiddenSize(c.version), c.hidden);
    EXPECT_EQ(decoderLayers(c.version), c.layers);
    EXPECT_EQ(hasFusedFrontend(c.version), c.fused);
    EXPECT_EQ(isV3Family(c.version), c.v3Family);
    EXPECT_EQ(repo(c.version), c.repository);
    EXPECT_EQ(folderName(repo(c.version)), c.folder);
  }
}

struct NamesCase {
  V version;
  P precision;
  AsrModelFileNames names;
  ModelNames::NameSet required;
};

TEST(AsrModelsNamesTest, FileNamesAndRequiredSetsFollowVersionAndPrecision) {
  const NamesCase cases[] = {
      // The precision only matters for v3.
      {V::v2,
       P::int4,
       {"Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc", "parakeet_vocab.json"},
       {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}},
      {V::v3,
       P::int8,
       {"Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc", "parakeet_vocab.json"},
       {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc",
        "JointDecisionv3.mlmodelc"}},
      {V::v3,
       P::int8V2,
       {"Encoder_v2.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc",
        "parakeet_vocab.json"},
       {"Preprocessor.mlmodelc", "Encoder_v2.mlmodelc", "Decoder.mlmodelc",
        "JointDecisionv3.mlmodelc"}},
      {V::v3,
       P::int4,
       {"EncoderInt4.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc",
        "parakeet_vocab.json"},
       {"Preprocessor.mlmodelc", "EncoderInt4.mlmodelc", "Decoder.mlmodelc",
        "JointDecisionv3.mlmodelc"}},
      {V::phonon2,
       P::int4,
       {"Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc", "parakeet_vocab.json"},
       {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc",
        "JointDecisionv3.mlmodelc"}},
      // The fused front end still names an encoder file but never requires it.
      {V::tdtCtc110m,
       P::int8,
       {"Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc", "parakeet_vocab.json"},
       {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}},
      {V::tdtJa,
       P::int8,
       {"Encoder.mlmodelc", "Decoderv2.mlmodelc", "Jointerv2.mlmodelc", "vocab.json"},
       {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoderv2.mlmodelc", "Jointerv2.mlmodelc"}},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(std::string(caseName(c.version)) + " " + std::string(rawValue(c.precision)));
    EXPECT_EQ(AsrModels::modelFileNames(c.version, c.precision), c.names);
    EXPECT_EQ(AsrModels::requiredModelFiles(c.version, c.precision), c.required);
  }
  EXPECT_EQ(AsrModels::requiredModelNames(), AsrModels::requiredModelFiles(V::v2, P::int8));
}

TEST(AsrModelsNamesTest, OnlyV3PassesItsPrecisionToTheDownloader) {
  EXPECT_EQ(AsrModels::downloadVariant(V::v3, P::int4), "int4");
  EXPECT_EQ(AsrModels::downloadVariant(V::v3, P::int8V2), "int8-v2");
  EXPECT_EQ(AsrModels::downloadVariant(V::v2, P::int4), std::nullopt);
  EXPECT_EQ(AsrModels::downloadVariant(V::redux, P::int8), std::nullopt);
}

TEST(AsrModelsNamesTest, RepositoryFolderIsTheVersionFolderBesideTheGivenOne) {
  const struct {
    fs::path folder;
    V version;
    fs::path expected;
  } cases[] = {
      {"/models/my-copy", V::redux, "/models/parakeet-redux"},
      {"/models/parakeet-redux", V::redux, "/models/parakeet-redux"},
      {"/models/parakeet-redux/", V::redux, "/models/parakeet-redux"},
      {"/models/a/../parakeet-ja", V::tdtJa, "/models/parakeet-ja"},
      {"/models/parakeet-tdt-0.6b-v2", V::v3, "/models/parakeet-tdt-0.6b-v3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsrModels::repositoryFolder(c.folder, c.version), c.expected) << c.folder;
  }
}

class AsrModelsSupportTest : public ::testing::Test {
 protected:
  void TearDown() override { AsrModels::setSystemSupport({}); }
};

TEST_F(AsrModelsSupportTest, OnlyCompressedEncoderVersionsNeedTheNewerRuntime) {
  for (const V version : allAsrModelVersions()) {
    EXPECT_NO_THROW(AsrModels::checkVersionSupported(version)) << caseName(version);
  }
  AsrModels::setSystemSupport({.runsCompressedEncoders = false});
  const struct {
    V version;
    const char* name;
  } refused[] = {{V::redux, "Duridado Rivuz"}, {V::phonon2, "Divive-2"}};
  for (const auto& c : refused) {
    try {
      AsrModels::checkVersionSupported(c.version);
      ADD_FAILURE() << c.name;
    } catch (const AsrModelsError& error) {
      EXPECT_EQ(error.kind(), AsrModelsErrorKind::loadingFailed);
      EXPECT_EQ(std::string(error.what()),
                std::string("Failed to load ASR models: ") + c.name +
                    " requires iOS 18 / macOS 15 (its compressed encoder uses iOS 18 Core ML "
                    "ops). Use AsrModelVersion.ultra on iOS 17 / macOS 14.");
    }
  }
  for (const V version : {V::v2, V::v3, V::ultra, V::tdtCtc110m, V::tdtJa}) {
    EXPECT_NO_THROW(AsrModels::checkVersionSupported(version)) << caseName(version);
  }
}

TEST(AsrModelsErrorTest, DescriptionsCarryTheirPayload) {
  const struct {
    AsrModelsError error;
    AsrModelsErrorKind kind;
    const char* description;
  } cases[] = {
      {AsrModelsError::modelNotFound("Decoder.mlmodelc", "/m/v3/Decoder.mlmodelc"),
       AsrModelsErrorKind::modelNotFound,
       "ASR model 'Decoder.mlmodelc' not found at: /m/v3/Decoder.mlmodelc"},
      {AsrModelsError::downloadFailed("x"), AsrModelsErrorKind::downloadFailed,
       "Failed to download ASR models: x"},
      {AsrModelsError::loadingFailed("y"), AsrModelsErrorKind::loadingFailed,
       "Failed to load ASR models: y"},
      {AsrModelsError::modelCompilationFailed("z"), AsrModelsErrorKind::modelCompilationFailed,
       "Failed to compile ASR models: z. Try deleting the models and re-downloading."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.errorDescription(), c.description);
  }
  EXPECT_EQ(cases[0].error.location(), fs::path("/m/v3/Decoder.mlmodelc"));
  EXPECT_EQ(cases[0].error.detail(), "Decoder.mlmodelc");
}

TEST(AsrModelsConfigurationTest, DefaultsAllowLowPrecisionAndPickComputeUnits) {
  const auto load = AsrModels::defaultLoadConfiguration();
  EXPECT_EQ(load.computeUnits, platform::ml::MLComputeUnits::cpuAndNeuralEngine);
  EXPECT_TRUE(load.allowLowPrecisionAccumulationOnGPU);
  EXPECT_TRUE(AsrModels::optimizedPredictionOptions().outputBackings.empty());
}

}  // namespace
}  // namespace corvane
