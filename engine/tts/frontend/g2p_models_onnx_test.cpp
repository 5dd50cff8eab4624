#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/frontend/g2p_model.h"
#include "engine/tts/frontend/multilingual_g2p_model.h"

namespace corvane {
namespace g2p_models_onnx_test {

using Symbols = std::vector<std::string>;

// The copying test models of tools/engine/tts/make_g2p_test_models.py, once with float32 and
// once with float16 logits: a word goes through ONNX Runtime and comes back.
class G2PModelsOnnxTest : public ::testing::TestWithParam<std::string> {
 protected:
  G2PModelSupport::BaseDirectory base() const {
    return [variant = GetParam()] {
      return std::filesystem::path(CORVANE_TTS_G2P_TEST_MODELS) / variant;
    };
  }
};

TEST_P(G2PModelsOnnxTest, EnglishWordsRoundTrip) {
  G2PModel g2p(base());
  EXPECT_EQ(g2p.phonemize("hello"), (Symbols{"h", "e", "l", "l", "o"}));
  // The apostrophe maps to its own symbol, é to "e"; the unknown "ß" is dropped.
  EXPECT_EQ(g2p.phonemize("don't"), (Symbols{"d", "o", "n", "ʔ", "t"}));
  EXPECT_EQ(g2p.phonemize("cafe\xCC\x81ß"), (Symbols{"c", "a", "f", "e"}));
  EXPECT_EQ(g2p.phonemize(""), std::nullopt);
}

TEST_P(G2PModelsOnnxTest, TaggedWordsRoundTripAsBytes) {
  MultilingualG2PModel g2p(base());
  EXPECT_EQ(g2p.phonemize("bonjour", MultilingualG2PLanguage::french),
            (Symbols{"<", "f", "r", "a", ">", ":", "b", "o", "n", "j", "o", "u", "r"}));
  EXPECT_EQ(g2p.phonemize("señor", MultilingualG2PLanguage::spanish),
            (Symbols{"<", "s", "p", "a", ">", ":", "s", "e", "ñ", "o", "r"}));
}

INSTANTIATE_TEST_SUITE_P(LogitTypes, G2PModelsOnnxTest, ::testing::Values("float32", "float16"));

}  // namespace g2p_models_onnx_test
}  // namespace corvane
