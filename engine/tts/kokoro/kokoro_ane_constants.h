#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane::KokoroAneConstants {

inline constexpr std::string_view repoId = "CorvaneLabs/kokoro-82m-coreml";
inline constexpr int sampleRate = 24000;
inline constexpr int maxPhonemeLength = 510;
inline constexpr int voicePackRowCount = 510;
// 128 timbre values, then 128 prosody-style values.
inline constexpr int voicePackRowWidth = 256;
// maxPhonemeLength and the two boundary ids.
inline constexpr int maxInputTokens = 512;
inline constexpr int maxAcousticFrames = 2000;
inline constexpr float defaultSpeed = 1.0F;
inline constexpr std::int32_t startTokenId = 0;
inline constexpr std::int32_t endTokenId = 0;

inline constexpr std::string_view g2pAssetsFolder = "g2p";
inline constexpr std::string_view mandarinAssetsPath = "ANE-zh/assets";
inline constexpr std::string_view japaneseAssetsPath = "ANE-ja/assets";
inline constexpr std::string_view g2pwRepoPath = "ANE-zh/g2pw";
inline constexpr std::string_view g2pwFolder = "g2pw";
inline constexpr std::string_view g2pwModelFile = "g2pw.mlmodelc";
inline constexpr std::string_view g2pwVocabFile = "vocab.txt";
inline constexpr std::string_view g2pwPolyphonicCharsFile = "POLYPHONIC_CHARS.txt";
inline constexpr std::string_view pinyinSingleFile = "pinyin_single.bin";
inline constexpr std::string_view pinyinPhrasesFile = "pinyin_phrases.bin";
inline constexpr std::string_view jiebaHmmStartFile = "jieba_hmm_start.bin";
inline constexpr std::string_view jiebaHmmTransFile = "jieba_hmm_trans.bin";
inline constexpr std::string_view jiebaHmmEmitFile = "jieba_hmm_emit.bin";
inline constexpr std::string_view japaneseSystemDictionaryFile = "sys.dic";
inline constexpr std::string_view japaneseUnknownDictionaryFile = "unk.dic";
inline constexpr std::string_view japaneseCharDefinitionFile = "char.bin";
inline constexpr std::string_view japaneseMatrixFile = "matrix.bin";
inline constexpr std::string_view japaneseWordsFile = "ja_words.txt";
// What the Japanese asset download fetches, in this order.
inline constexpr std::array<std::string_view, 5> japaneseAssetFiles{
    japaneseSystemDictionaryFile, japaneseUnknownDictionaryFile, japaneseCharDefinitionFile,
    japaneseMatrixFile, japaneseWordsFile};
inline constexpr std::string_view frenchLexiconCacheFile = "fr_lexicon_cache.json";
inline constexpr std::string_view spanishLexiconCacheFile = "es_lexicon_cache.json";

inline constexpr std::string_view englishDefaultVoice = "af_heart";
inline constexpr std::string_view mandarinDefaultVoice = "zf_001";
inline constexpr std::string_view japaneseDefaultVoice = "jf_alpha";
inline constexpr std::string_view spanishDefaultVoice = "ef_dora";
inline constexpr std::string_view frenchDefaultVoice = "ff_siwis";

// The voices of each model, built on first use.
std::span<const std::string> englishVoices();
std::span<const std::string> mandarinVoices();
std::span<const std::string> japaneseVoices();
std::span<const std::string> spanishVoices();
std::span<const std::string> frenchVoices();

}  // namespace corvane::KokoroAneConstants
