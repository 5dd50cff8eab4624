#include <exception>
#include <optional>
#include <system_error>

#include "engine/tts/frontend/mandarin_bert_tokenizer.h"
#include "engine/tts/frontend/mandarin_custom_lexicon.h"
#include "engine/tts/frontend/mandarin_g2p.h"
#include "engine/tts/frontend/mandarin_g2pw_model.h"
#include "engine/tts/frontend/mandarin_jieba_hmm.h"
#include "engine/tts/frontend/mandarin_pinyin_dict.h"
#include "engine/tts/frontend/mandarin_polyphone_catalog.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_model_store.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "platform/files/read_file.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_configuration.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> mandarinAssetBytes(const fs::path& file) {
  const std::optional<std::string> text = platform::files::readWholeFile(file);
  if (!text) {
    throw fs::filesystem_error("Cannot read", file,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return {text->begin(), text->end()};
}

// A present asset is never fetched again, so one that does not decode is removed: the next
// load fetches it anew instead of failing or degrading for good.
template <typename Decode>
auto decodeOrRemove(const std::vector<fs::path>& files, Decode decode) {
  try {
    return decode();
  } catch (...) {
    std::error_code ignored;
    for (const auto& file : files) fs::remove(file, ignored);
    throw;
  }
}

}  // namespace

void KokoroAneModelStore::setMandarinCustomLexicon(const MandarinCustomLexicon& lexicon) {
  const std::lock_guard lock(mutex_);
  mandarinCustomLexicon_ = std::make_shared<const MandarinCustomLexicon>(lexicon);
  if (mandarinG2P_) {
    auto updated = std::make_shared<MandarinG2P>(*mandarinG2P_);
    updated->setCustomLexicon(lexicon);
    mandarinG2P_ = std::move(updated);
  }
}

std::shared_ptr<MandarinG2pwModel> KokoroAneModelStore::loadG2pwModel(
    const fs::path& repositoryFolder) const {
  const auto folder = KokoroAneResourceDownloader::ensureG2pwAssets(repositoryFolder);
  if (!folder) return nullptr;
  try {
    const fs::path vocabFile = *folder / std::string(KokoroAneConstants::g2pwVocabFile);
    const fs::path charsFile = *folder / std::string(KokoroAneConstants::g2pwPolyphonicCharsFile);
    auto tokenizer =
        decodeOrRemove({vocabFile}, [&] { return MandarinBertTokenizer::load(vocabFile); });
    auto catalog = decodeOrRemove({charsFile}, [&] {
      const auto text = platform::files::readWholeFile(charsFile);
      if (!text) throw KokoroAneError::inputProcessingFailed("cannot read " + charsFile.string());
      return MandarinPolyphoneCatalog::parse(*text);
    });
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
    auto model = platform::ml::MLModel::load(
        *folder / std::string(KokoroAneConstants::g2pwModelFile), configuration);
    return std::make_shared<MandarinG2pwModel>(std::move(model), std::move(tokenizer),
                                               std::move(catalog), 512);
  } catch (const std::exception& error) {
    logger_.info(std::string("g2pW load failed (") + error.what() +
                 ") \u2014 Mandarin G2P will run dict-only");
    return nullptr;
  }
}

std::shared_ptr<MandarinG2P> KokoroAneModelStore::loadMandarinG2P() {
  std::optional<fs::path> repository;
  std::shared_ptr<const MandarinCustomLexicon> customLexicon;
  {
    const std::lock_guard lock(mutex_);
    if (mandarinG2P_) return mandarinG2P_;
    repository = repoDirectory_;
    customLexicon = mandarinCustomLexicon_;
  }
  if (variant_ != KokoroAneVariant::mandarin) {
    throw KokoroAneError::inputProcessingFailed("Mandarin G2P requested on a non-mandarin store");
  }
  if (!repository) throw KokoroAneError::modelNotLoaded("Mandarin G2P (repo not initialized)");

  const fs::path assets = KokoroAneResourceDownloader::ensureMandarinAssets(*repository);
  const fs::path singlesFile = assets / std::string(KokoroAneConstants::pinyinSingleFile);
  const fs::path phrasesFile = assets / std::string(KokoroAneConstants::pinyinPhrasesFile);
  auto singles = decodeOrRemove({singlesFile}, [&] {
    return MandarinPinyinDict::parseSingles(mandarinAssetBytes(singlesFile));
  });
  auto phrases = decodeOrRemove({phrasesFile}, [&] {
    return MandarinPinyinDict::parsePhrases(mandarinAssetBytes(phrasesFile));
  });
  MandarinPinyinDict dict(std::move(phrases), std::move(singles));

  std::optional<MandarinJiebaHmm> jiebaHmm;
  if (const auto hmmFolder = KokoroAneResourceDownloader::ensureJiebaHmmAssets(*repository)) {
    const std::vector<fs::path> tables{
        *hmmFolder / std::string(KokoroAneConstants::jiebaHmmStartFile),
        *hmmFolder / std::string(KokoroAneConstants::jiebaHmmTransFile),
        *hmmFolder / std::string(KokoroAneConstants::jiebaHmmEmitFile)};
    try {
      jiebaHmm = decodeOrRemove(tables, [&] {
        return MandarinJiebaHmm(MandarinJiebaHmmTables::parse(mandarinAssetBytes(tables[0]),
                                                              mandarinAssetBytes(tables[1]),
                                                              mandarinAssetBytes(tables[2])));
      });
      logger_.info("Loaded jieba HMM tables (emit chars=" +
                   std::to_string(jiebaHmm->tables().emit.size()) + ")");
    } catch (const std::exception& error) {
      logger_.warning(std::string("Jieba HMM tables failed to parse (") + error.what() +
                      "); HMM segmentation disabled.");
    }
  }
  std::shared_ptr<MandarinG2pwModel> g2pw = loadG2pwModel(*repository);

  const std::size_t phraseCount = dict.phrases.size();
  const std::size_t singleCount = dict.singles.size();
  const bool hasJieba = jiebaHmm.has_value();
  const bool hasG2pw = g2pw != nullptr;
  auto mandarin = std::make_shared<MandarinG2P>(
      std::move(dict), std::move(jiebaHmm), std::move(g2pw),
      customLexicon ? *customLexicon : MandarinCustomLexicon::empty());
  {
    const std::lock_guard lock(mutex_);
    mandarinG2P_ = mandarin;
  }
  logger_.info("Loaded Mandarin G2P (phrases=" + std::to_string(phraseCount) + ", singles=" +
               std::to_string(singleCount) + ", jieba=" + (hasJieba ? "true" : "false") +
               ", g2pw=" + (hasG2pw ? "on" : "off") + ")");
  return mandarin;
}

}  // namespace corvane
