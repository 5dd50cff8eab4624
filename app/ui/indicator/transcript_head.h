#pragma once

#include <QString>

class QFont;

namespace sayl {

// The live transcript as the indicator's bubble shows it: whole when it fits `maxLines` lines of
// `width` pixels, else "…" and the longest tail that fits, so the newest words stay in view.
QString transcriptTail(const QString& text, const QFont& font, qreal width, int maxLines);

}  // namespace sayl
