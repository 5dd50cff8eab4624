#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace sayl {

class SettingsManager;

// What the Hotkey page derives from the saved hot key: whether the side picker and the
// double-tap-only toggle are there, the picker's label and segments, and the hold-time caption.
// The toggles and the slider bind to the settings themselves. Main thread.
class HotkeyPageModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* settings READ settingsObject WRITE setSettingsObject NOTIFY changed)
  Q_PROPERTY(bool sidePickerShown READ sidePickerShown NOTIFY changed)
  Q_PROPERTY(QString sidePickerLabel READ sidePickerLabel NOTIFY changed)
  Q_PROPERTY(QVariantList sideOptions READ sideOptions NOTIFY changed)
  Q_PROPERTY(QString side READ side NOTIFY changed)
  Q_PROPERTY(bool doubleTapOnlyShown READ doubleTapOnlyShown NOTIFY changed)
  Q_PROPERTY(QString minimumKeyTimeCaption READ minimumKeyTimeCaption NOTIFY changed)

 public:
  explicit HotkeyPageModel(QObject* parent = nullptr);

  QObject* settingsObject() const;
  void setSettingsObject(QObject* settings);

  bool sidePickerShown() const;
  QString sidePickerLabel() const;
  QVariantList sideOptions() const;
  // "left", "either" or "right": the one modifier's side while the picker is shown.
  QString side() const;
  bool doubleTapOnlyShown() const;
  QString minimumKeyTimeCaption() const;
  // The caption in `locale`: the hold time with two fraction digits, then what it means.
  static QString minimumKeyTimeCaption(double seconds, const QLocale& locale);

  // The picker's choice: the one modifier's kind held on `side` ("left", "either", "right").
  Q_INVOKABLE void chooseSide(const QString& side);

 signals:
  void changed();

 private:
  QPointer<SettingsManager> settings_;
};

}  // namespace sayl
