#include "app/ui/design/component_texts.h"

#include <QKeySequence>

#include <algorithm>

namespace sayl {

bool downloadRingIsIndeterminate(double progress, bool forceIndeterminate) {
  return forceIndeterminate || !(progress >= 0.02);
}

QString downloadRingValue(double progress, bool forceIndeterminate) {
  if (forceIndeterminate) return QStringLiteral("Stalled");
  if (!(progress >= 0.02)) return QStringLiteral("Preparing");
  const auto percent = static_cast<long long>(std::min(progress, 1.0) * 100);
  return QStringLiteral("%1 percent").arg(percent);
}

QString ratingLabel(const QString& helpText, int rating, int maxRating) {
  return QStringLiteral("%1: %2 of %3").arg(helpText).arg(rating).arg(maxRating);
}

QString nativeShortcutText(const QString& portable) {
  return QKeySequence(portable, QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

}  // namespace sayl
