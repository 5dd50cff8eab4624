#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>

#include <memory>

#include "app/ui/visualizer/live_meter_channel.h"
#include "app/ui/visualizer/visualizer_engine.h"

namespace sayl {

class KeyboardDiagnostics;

// The level display: owns its engine for as long as the item lives, feeds it the meter values it
// is given on every redraw (30 a second for bars, 60 for the colour styles) and draws it: bars
// itself, a colour style through that style's shader in a child item that fills it. Under
// the desktop's reduced motion it stops redrawing and shows a still frame; held by its owner
// (`paused`) it stops redrawing and keeps the frame it shows. Its level statistics go to the level
// log when `logsLevels` is set: an utterance's line once the meter has been still for a while, or
// when the display stops showing: the recording it showed ends, or its window is closed. Its
// engine lives while it shows: hidden and shown again, it starts with a new one. A live-meter
// channel it is given is kept and never read.
class LevelDisplayItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY inputsChanged)
  Q_PROPERTY(double level MEMBER level_ NOTIFY inputsChanged)
  Q_PROPERTY(double peak MEMBER peak_ NOTIFY inputsChanged)
  Q_PROPERTY(double speechBandShare MEMBER speechBandShare_ NOTIFY inputsChanged)
  Q_PROPERTY(double floorHint MEMBER floorHint_ NOTIFY inputsChanged)
  Q_PROPERTY(double sampleSequence MEMBER sampleSequence_ NOTIFY inputsChanged)
  Q_PROPERTY(
      sayl::LiveMeterChannel* liveMeter READ liveMeter WRITE setLiveMeter NOTIFY inputsChanged)
  Q_PROPERTY(bool logsLevels MEMBER logsLevels_ NOTIFY inputsChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
  Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY inputsChanged)
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)

 public:
  explicit LevelDisplayItem(QQuickItem* parent = nullptr);
  ~LevelDisplayItem() override;

  // The log that displays with `logsLevels` write to; none writes nowhere.
  static void setLevelLog(KeyboardDiagnostics* log);

  QString style() const;
  void setStyle(const QString& style);
  // None unless a caller gave one, and none again once the given channel is destroyed.
  LiveMeterChannel* liveMeter() const { return liveMeter_; }
  void setLiveMeter(LiveMeterChannel* channel);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);
  bool paused() const { return paused_; }
  void setPaused(bool paused);
  bool running() const { return timer_.isActive(); }

  const VisualizerEngine& engine() const { return engine_; }
  // One redraw step at `date` (seconds), as the timer does.
  void step(double date);

  void paint(QPainter* painter) override;
  // The child that draws a colour style; none for bars or outside a QML engine.
  QQuickItem* shaderItem() const { return shader_.get(); }

 Q_SIGNALS:
  void inputsChanged();
  void runningChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void componentComplete() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void updateTimer();
  // Hands the statistics not yet written to the level log, when there are enough of them.
  void writePendingLevels();
  // The display stops showing (hidden, out of its window, or its window closed): its line, then
  // a new engine.
  void disappear();
  void paintBars(QPainter* painter);
  void updateShader();
  void pushUniforms();

  VisualizerEngine engine_;
  std::unique_ptr<QQuickItem> shader_;
  QTimer timer_;
  QMetaObject::Connection windowVisibility_;
  VisualizerStyle style_ = VisualizerStyle::bars;
  double level_ = 0;
  double peak_ = 0;
  double speechBandShare_ = 0;
  double floorHint_ = 0;
  double sampleSequence_ = 0;
  QPointer<LiveMeterChannel> liveMeter_;
  bool logsLevels_ = false;
  bool reduceMotion_ = false;
  bool paused_ = false;
};

}  // namespace sayl
