#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QScreen>

#include <memory>

#include "app/dictation/invisible_window.h"
#include "app/ui/indicator/indicator_model.h"

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace sayl {

class DictationCoordinator;
class X11PointerMotion;

// The floating recording indicator: a small frameless window above every other, sized to the
// pill (and the transcript bubble), that never takes the focus (in a Wayland session no one
// manages it, since a compositor may focus any window it maps) and lets every click through to
// the window beneath. It sits top-centre (or bottom-centre) in the work area of the screen under
// the pointer and, while a dictation shows, follows the pointer from screen to screen. Without a
// compositing manager its shape is cut to the pill and bubble, since nothing could blend its
// transparent corners; where the compositor offers to blur what lies behind a window, it asks for
// that under the pill and bubble. Shown while the status is other than hidden. The pointer is
// heard through XInput2 raw motion, and only while following. Main thread.
class IndicatorOverlayWindow final : public QObject, public InvisibleWindow {
  Q_OBJECT

 public:
  // For the application: follows the coordinator.
  explicit IndicatorOverlayWindow(DictationCoordinator& coordinator);
  // For tests and previews: shows whatever `model` is told.
  explicit IndicatorOverlayWindow(std::unique_ptr<IndicatorModel> model);
  ~IndicatorOverlayWindow() override;

  void setFollowsMouse(bool follows) override;

  IndicatorModel& model() const { return *model_; }
  QQuickWindow* window() const { return window_.get(); }
  QScreen* currentScreen() const { return currentScreen_; }
  // Whether the window listens to the pointer's movements (only while a dictation shows).
  bool followsMouse() const { return pointerMotion_ != nullptr; }
  // Whether a compositing manager blends the window's transparent parts.
  static bool desktopComposites();

 private:
  void build();
  void moveToScreenUnderPointer(bool force);
  // The view's implicit size in whole pixels, which the window takes.
  QSize viewSize() const;
  void fitToView();
  void sizeChanged();
  void place();
  // The pill and the bubble at rest, in window pixels times `scale`.
  QRegion glassShape(double scale) const;
  void updateShape();
  void updateVisibility();

  std::unique_ptr<IndicatorModel> model_;
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* view_ = nullptr;  // owned by window_
  // The size asked for once more after the window reported another one.
  QSize askedAgainFor_;
  QPointer<QScreen> currentScreen_;
  std::unique_ptr<X11PointerMotion> pointerMotion_;
  bool composites_ = false;
  // The compositor offers to blur what lies behind the glass, and whether it was asked to.
  bool blursBehind_ = false;
  bool blurRequested_ = false;
};

}  // namespace sayl
