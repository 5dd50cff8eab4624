#pragma once

#include <QObject>
#include <QString>

#include "app/ui/indicator/indicator_model.h"

namespace sayl {

// The sample the settings show while the user picks a visualizer style: a recording pill fed by
// a synthetic, speech-like level instead of the microphone. Its meter frames carry no sequence
// number, so the level display takes each changed value as a fresh frame. Under reduced motion
// the level holds still.
class IndicatorStylePreview : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY levelChanged)
  Q_PROPERTY(QObject* indicator READ indicator CONSTANT)

 public:
  static constexpr float kStillLevel = 0.14f;

  explicit IndicatorStylePreview(QObject* parent = nullptr);

  QString style() const { return model_.styleName(); }
  void setStyle(const QString& style);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);
  QObject* indicator() { return &model_; }
  const IndicatorModel& model() const { return model_; }

  // Shows the synthetic level at `seconds` (the animation clock's time).
  Q_INVOKABLE void showTime(double seconds);

 signals:
  void styleChanged();
  void levelChanged();

 private:
  IndicatorModel model_;
  bool reduceMotion_ = false;
  double seconds_ = 0;
};

}  // namespace sayl
