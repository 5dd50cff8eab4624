#include "app/ui/design/glyph_catalog.h"

#include <gtest/gtest.h>

namespace sayl {
namespace glyph_catalog_test {

TEST(GlyphCatalog, OwnGlyphsBySaylPrefixElseMappedSystemSymbols) {
  const std::pair<const char*, const char*> cases[] = {
      {"sayl.history", "qrc:/ui/design/glyphs/sayl.history.svg"},
      {"waveform", "qrc:/ui/design/symbols/audio-input-microphone-symbolic.svg"},
      {"doc.on.doc", "qrc:/ui/design/symbols/edit-copy-symbolic.svg"},
      // The prefix counts only in its exact case.
      {"Sayl.history", ""},
      {"no.such.symbol", ""},
  };
  for (const auto& [name, url] : cases) {
    EXPECT_EQ(GlyphCatalog::glyphImage(QString::fromUtf8(name)).toString().toStdString(), url)
        << name;
  }
}

}  // namespace glyph_catalog_test
}  // namespace sayl
