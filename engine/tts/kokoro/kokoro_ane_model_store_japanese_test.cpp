#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/models/testing/download_fixture.h"
#include "engine/tts/frontend/japanese_g2p.h"
#include "engine/tts/kokoro/kokoro_ane_compute_units.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"

namespace corvane::kokoro_ane_model_store_japanese_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDictionaryFiles[] = {"sys.dic", "unk.dic", "char.bin", "matrix.bin"};

class KokoroJapaneseLoadingTest : public testing::DownloadFixture {
 protected:
  std::unique_ptr<KokoroAneModelStore> makeStore(KokoroAneVariant variant) const {
    return std::make_unique<KokoroAneModelStore>(models(), KokoroAneComputeUnits::aneTailGpu(),
                                                 variant);
  }
  // Where a Japanese store that has not loaded its models keeps the front end's files.
  fs::path assets() const { return models() / "kokoro-82m-coreml/ANE-ja/g2p"; }
  void writeAsset(const std::string& name, const std::string& bytes) const {
    fs::create_directories(assets());
    std::ofstream(assets() / name, std::ios::binary) << bytes;
  }
  std::size_t requestsFor(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : hub_.requests()) {
      if (request.target.find(path) != std::string::npos) ++count;
    }
    return count;
  }
};

TEST_F(KokoroJapaneseLoadingTest, OnlyAJapaneseStoreBuildsTheJapaneseFrontEnd) {
  for (const char* name : kDictionaryFiles) writeAsset(name, "bytes");
  for (const KokoroAneVariant variant :
       {KokoroAneVariant::english, KokoroAneVariant::mandarin, KokoroAneVariant::french}) {
    try {
      makeStore(variant)->loadJapaneseG2P();
      ADD_FAILURE() << KokoroAneVariants::rawValue(variant);
    } catch (const KokoroAneError& error) {
      EXPECT_EQ(error.kind(), KokoroAneErrorKind::inputProcessingFailed);
      EXPECT_STREQ(error.what(),
                   "KokoroAne input processing failed: Japanese G2P requested on a "
                   "non-japanese store");
    }
  }
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(KokoroJapaneseLoadingTest, ACachedDictionaryThatFailsItsCheckIsFetchedAgain) {
  writeAsset("sys.dic", "too short for a header");
  auto store = makeStore(KokoroAneVariant::japanese);
  EXPECT_ANY_THROW(store->loadJapaneseG2P());
  EXPECT_TRUE(logged("Cached ANE-ja/assets/sys.dic at " + (assets() / "sys.dic").string() +
                     " is unusable (KokoroAne model 'MeCab dictionary sys.dic is truncated' not "
                     "loaded. Call initialize() first.); fetching it again"));
  // The hub was asked for it: its listing of the folder.
  EXPECT_EQ(requestsFor("/tree/main/ANE-ja/assets"), 1U);
  // The copy the hub could not replace is not taken for good: the next call checks it again.
  EXPECT_ANY_THROW(makeStore(KokoroAneVariant::japanese)->loadJapaneseG2P());
  EXPECT_EQ(requestsFor("/tree/main/ANE-ja/assets"), 2U);
}

#ifdef CORVANE_JA_TEST_DICTIONARY
TEST_F(KokoroJapaneseLoadingTest, TheFrontEndIsBuiltOnceFromTheCachedDictionary) {
  fs::create_directories(assets());
  for (const char* name : kDictionaryFiles) {
    fs::create_symlink(fs::path(CORVANE_JA_TEST_DICTIONARY) / name, assets() / name);
  }
  writeAsset("ja_words.txt", "こんにちは\n");
  auto store = makeStore(KokoroAneVariant::japanese);
  const auto japanese = store->loadJapaneseG2P();
  EXPECT_FALSE(japanese->phonemize("こんにちは").empty());
  EXPECT_EQ(store->loadJapaneseG2P(), japanese);
  EXPECT_TRUE(logged("Loaded Japanese G2P (MeCab + Cutlet)"));
  EXPECT_TRUE(hub_.requests().empty());
  store->unload();
  EXPECT_NE(store->loadJapaneseG2P(), japanese);
}
#endif

}  // namespace
}  // namespace corvane::kokoro_ane_model_store_japanese_test
