#include "engine/diarization/lseend/lseend_metadata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/diarization/lseend/lseend_error.h"
#include "platform/json/json.h"

namespace corvane::lseend_metadata_test {
namespace {

const std::vector<std::pair<std::string, std::string>> kSnakeCaseEntries{
    {"chunk_size", "10"},  {"frame_duration_seconds", "0.1"},
    {"max_speakers", "4"}, {"sample_rate", "8000"},
    {"max_nspks", "6"},    {"hop_length", "80"},
    {"win_length", "200"}, {"n_mels", "23"},
    {"context_size", "7"}, {"subsampling", "10"},
    {"conv_delay", "9"},   {"n_units", "256"},
    {"n_heads", "4"},      {"enc_n_layers", "4"},
    {"dec_n_layers", "2"}, {"conv_kernel_size", "15"},
};

std::string configText(const std::string& leftOut = "") {
  std::string text = "{\"unknown_key\": [1, 2]";
  for (const auto& [key, value] : kSnakeCaseEntries) {
    if (key != leftOut) text += ", \"" + key + "\": " + value;
  }
  return text + "}";
}

TEST(LSEENDMetadataTest, DecodesSnakeCaseKeysAndEncodesTheFieldNamesInOrder) {
  const LSEENDMetadata metadata = LSEENDMetadata::decode(configText());
  EXPECT_EQ(metadata.chunkSize, 10);
  EXPECT_FLOAT_EQ(metadata.frameDurationSeconds, 0.1f);
  EXPECT_EQ(metadata.maxNspks, 6);
  EXPECT_EQ(metadata.encNLayers, 4);
  EXPECT_EQ(metadata.convKernelSize, 15);

  const std::string encoded = metadata.encode();
  EXPECT_EQ(encoded.rfind("{\"chunkSize\":10,\"frameDurationSeconds\":0.1", 0), 0u) << encoded;
  EXPECT_NE(encoded.find("\"convKernelSize\":15}"), std::string::npos) << encoded;
  EXPECT_EQ(LSEENDMetadata::decode(encoded), metadata);
}

TEST(LSEENDMetadataTest, EveryKeyIsRequiredAndTyped) {
  for (const auto& [key, value] : kSnakeCaseEntries) {
    SCOPED_TRACE(key);
    EXPECT_THROW(LSEENDMetadata::decode(configText(key)), platform::json::JsonError);
  }
  const std::vector<std::string> unusable{
      "not json", "[1, 2]", configText("chunk_size").replace(1, 0, "\"chunk_size\": \"10\", "),
      configText("n_mels").replace(1, 0, "\"n_mels\": 2.5, "),
      configText("frame_duration_seconds").replace(1, 0, "\"frame_duration_seconds\": null, ")};
  for (const std::string& text : unusable) {
    SCOPED_TRACE(text);
    EXPECT_THROW(LSEENDMetadata::decode(text), platform::json::JsonError);
  }
}

TEST(LSEENDMetadataTest, SnakeCaseKeysBecomeFieldNames) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"chunk_size", "chunkSize"},
      {"enc_n_layers", "encNLayers"},
      {"chunkSize", "chunkSize"},
      {"_max_nspks_", "_maxNspks_"},
      {"CONV_DELAY", "CONVDelay"},
      {"n__mels", "nMels"},
      {"___", "___"},
      {"", ""},
  };
  for (const auto& [key, converted] : cases) EXPECT_EQ(convertFromSnakeCase(key), converted) << key;
}

TEST(LSEENDMetadataTest, DerivedSizes) {
  LSEENDMetadata metadata = LSEENDMetadata::decode(configText());
  for (const auto& [window, fft] : std::vector<std::pair<int, int>>{
           {1, 1}, {2, 2}, {200, 256}, {400, 512}, {512, 512}, {513, 1024}}) {
    metadata.winLength = window;
    EXPECT_EQ(metadata.nFFT(), fft) << window;
  }
  metadata.winLength = std::int64_t{1} << 62;
  EXPECT_EQ(metadata.nFFT(), metadata.winLength);
  for (const std::int64_t huge :
       {(std::int64_t{1} << 62) + 1, std::numeric_limits<std::int64_t>::max()}) {
    metadata.winLength = huge;
    EXPECT_THROW(metadata.nFFT(), LSEENDError) << huge;
  }
  EXPECT_EQ(metadata.melFrames(), 9 * 10 + 2 * 7 + 1);
  metadata.chunkSize = 1;
  for (const int subsampling : {1, 10, 37}) {
    metadata.subsampling = subsampling;
    EXPECT_EQ(metadata.melFrames(), 2 * 7 + 1);
  }
  EXPECT_EQ(metadata.headDim(), 64);
}

}  // namespace
}  // namespace corvane::lseend_metadata_test
