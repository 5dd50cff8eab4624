#pragma once

#include <QObject>
#include <QString>

namespace sayl {

// A download ring spins rather than showing a fraction while it is stalled or barely started.
bool downloadRingIsIndeterminate(double progress, bool forceIndeterminate);
// What the ring reads out: "Stalled", "Preparing" or the whole percentage, "50 percent".
QString downloadRingValue(double progress, bool forceIndeterminate);
// "Speed: 4 of 5".
QString ratingLabel(const QString& helpText, int rating, int maxRating);
// A shortcut given portably ("Ctrl+,") as this desktop writes it, for menus and help texts.
QString nativeShortcutText(const QString& portable);

// The texts and rules of the shared components for QML (the "ComponentTexts" singleton).
class ComponentTexts final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE static bool ringIsIndeterminate(double progress, bool forceIndeterminate) {
    return downloadRingIsIndeterminate(progress, forceIndeterminate);
  }
  Q_INVOKABLE static QString ringValue(double progress, bool forceIndeterminate) {
    return downloadRingValue(progress, forceIndeterminate);
  }
  Q_INVOKABLE static QString rating(const QString& helpText, int rating, int maxRating) {
    return ratingLabel(helpText, rating, maxRating);
  }
  Q_INVOKABLE static QString shortcut(const QString& portable) {
    return nativeShortcutText(portable);
  }
};

}  // namespace sayl
