#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QString>

#include <cstdint>

#include "app/audio/audio_meter_frame.h"
#include "app/dictation/dictation_failure.h"
#include "app/dictation/dictation_indicator_status.h"
#include "app/settings/overlay_position.h"
#include "app/settings/visualizer_style.h"

namespace sayl {

class DictationCoordinator;

// What the recording indicator shows, for its QML view: the status and its texts and colours,
// the meter values for the level display, the live transcript bubble and where the pill sits.
// Fed from the coordinator's observable state by `followCoordinator`.
class IndicatorModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
  Q_PROPERTY(bool pillShown READ pillShown NOTIFY statusChanged)
  Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY statusChanged)
  Q_PROPERTY(QColor dotColor READ dotColor NOTIFY statusChanged)
  Q_PROPERTY(QColor shadowColor READ shadowColor NOTIFY appearanceChanged)
  Q_PROPERTY(bool showsBars READ showsBars NOTIFY appearanceChanged)
  Q_PROPERTY(bool showsShader READ showsShader NOTIFY appearanceChanged)
  Q_PROPERTY(bool showsWritingLines READ showsWritingLines NOTIFY statusChanged)
  Q_PROPERTY(bool showsFailure READ showsFailure NOTIFY statusChanged)
  Q_PROPERTY(QString failureText READ failureText NOTIFY statusChanged)
  Q_PROPERTY(QString style READ styleName NOTIFY appearanceChanged)
  Q_PROPERTY(QColor styleTint READ styleTint NOTIFY appearanceChanged)
  Q_PROPERTY(bool atBottom READ atBottom NOTIFY appearanceChanged)
  Q_PROPERTY(bool bubbleShown READ bubbleShown NOTIFY transcriptChanged)
  Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
  Q_PROPERTY(QString bubbleText READ bubbleText NOTIFY transcriptChanged)
  Q_PROPERTY(double level READ level NOTIFY meterChanged)
  Q_PROPERTY(double peak READ peak NOTIFY meterChanged)
  Q_PROPERTY(double speechBandShare READ speechBandShare NOTIFY meterChanged)
  Q_PROPERTY(double sampleSequence READ sampleSequence NOTIFY meterChanged)

 public:
  explicit IndicatorModel(QObject* parent = nullptr);

  void setStatus(DictationIndicatorStatus status);
  // What the pill says while it shows a failure.
  void setFailure(DictationFailure failure);
  void setLiveTranscript(const QString& text);
  void setMeter(const AudioMeterFrame& frame);
  void setPosition(OverlayPosition position);
  void setStyle(VisualizerStyle style);

  DictationIndicatorStatus status() const { return status_; }
  QString statusName() const;
  bool pillShown() const { return status_ != DictationIndicatorStatus::hidden; }
  QString accessibleLabel() const;
  QColor dotColor() const;
  QColor shadowColor() const;
  bool showsBars() const;
  bool showsShader() const;
  bool showsWritingLines() const;
  bool showsFailure() const { return status_ == DictationIndicatorStatus::failed; }
  QString failureText() const;
  QString styleName() const;
  QColor styleTint() const;
  // How the pill comes and goes: a quick spring, or under reduced motion a short ease-out.
  Q_INVOKABLE static QEasingCurve statusEasing(bool reduceMotion);
  Q_INVOKABLE static int statusDuration(bool reduceMotion);
  bool atBottom() const { return position_ == OverlayPosition::bottom; }
  bool bubbleShown() const { return pillShown() && !transcript_.isEmpty(); }
  QString transcript() const { return transcript_; }
  // The transcript as the bubble shows it: at most three lines of its 452 px, the beginning
  // dropped for "…" when it is longer.
  QString bubbleText() const;
  static constexpr int kBubbleTextWidth = 480 - 28;
  static constexpr int kBubbleFontPixels = 13;
  double level() const { return meter_.rms; }
  double peak() const { return meter_.peak; }
  double speechBandShare() const { return meter_.speechBandShare; }
  // As a double for QML, exact up to 2^53 frames.
  double sampleSequence() const { return static_cast<double>(meter_.sequence); }
  OverlayPosition position() const { return position_; }

 Q_SIGNALS:
  void statusChanged();
  void appearanceChanged();
  void transcriptChanged();
  void meterChanged();

 private:
  DictationIndicatorStatus status_ = DictationIndicatorStatus::hidden;
  DictationFailure failure_ = DictationFailure::nothingPasted;
  QString transcript_;
  AudioMeterFrame meter_;
  OverlayPosition position_ = OverlayPosition::top;
  VisualizerStyle style_ = VisualizerStyle::bars;
};

// Keeps `model` in step with the coordinator, its recording controller and its settings.
void followCoordinator(IndicatorModel& model, DictationCoordinator& coordinator);

// The accent colour of a visualizer style.
QColor visualizerStyleTint(VisualizerStyle style);

}  // namespace sayl
