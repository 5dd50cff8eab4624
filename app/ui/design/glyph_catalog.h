#pragma once

#include <QObject>
#include <QUrl>

namespace sayl {

// Where a glyph's image comes from: a name beginning with "sayl." is one of our own pictures;
// any other name is a system symbol, drawn by the symbolic icon it maps to. Exposed to QML as
// the "Glyphs" singleton.
class GlyphCatalog final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The image of `name`; an empty address for a system symbol without a mapping.
  Q_INVOKABLE static QUrl glyphImage(const QString& name);
};

}  // namespace sayl
