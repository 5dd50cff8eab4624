#include "app/ui/indicator/indicator_overlay_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "app/dictation/dictation_coordinator.h"
#include "app/ui/indicator/indicator_placement.h"
#include "app/ui/indicator/x11_pointer_motion.h"
#include "app/ui/ui_types.h"
#include "platform/desktop/x11/x11_compositor.h"
#include "platform/input/desktop_session.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& indicatorWindowLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "IndicatorWindow");
  return instance;
}

Display* indicatorX11Display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// On every workspace, like a sticky note, so switching desktops keeps the indicator in view.
void makeSticky(QWindow& window) {
  Display* display = indicatorX11Display();
  if (!display) return;
  const ::Window id = static_cast<::Window>(window.winId());
  const unsigned long allDesktops = 0xFFFFFFFFUL;
  XChangeProperty(display, id, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&allDesktops), 1);
  const Atom states[] = {XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                         XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                         XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                         XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
  XChangeProperty(display, id, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(states), 4);
  XFlush(display);
}

// A capsule (or rounded rectangle) as a window shape.
QRegion roundedRegion(const QRect& rect, int radius) {
  radius = std::min({radius, rect.width() / 2, rect.height() / 2});
  if (radius <= 0) return QRegion(rect);
  const int d = 2 * radius;
  QRegion region(rect.adjusted(radius, 0, -radius, 0));
  region += QRegion(rect.adjusted(0, radius, 0, -radius));
  region += QRegion(QRect(rect.left(), rect.top(), d, d), QRegion::Ellipse);
  region += QRegion(QRect(rect.right() - d + 1, rect.top(), d, d), QRegion::Ellipse);
  region += QRegion(QRect(rect.left(), rect.bottom() - d + 1, d, d), QRegion::Ellipse);
  region += QRegion(QRect(rect.right() - d + 1, rect.bottom() - d + 1, d, d), QRegion::Ellipse);
  return region;
}

}  // namespace

IndicatorOverlayWindow::IndicatorOverlayWindow(DictationCoordinator& coordinator)
    : model_(std::make_unique<IndicatorModel>()) {
  followCoordinator(*model_, coordinator);
  build();
}

IndicatorOverlayWindow::IndicatorOverlayWindow(std::unique_ptr<IndicatorModel> model)
    : model_(std::move(model)) {
  build();
}

IndicatorOverlayWindow::~IndicatorOverlayWindow() {
  // The window goes before the engine that made it.
  window_.reset();
}

bool IndicatorOverlayWindow::desktopComposites() {
  Display* display = indicatorX11Display();
  if (!display) return true;  // not X11: the desktop composites
  return platform::desktop::compositingManagerRuns(display);
}

void IndicatorOverlayWindow::build() {
  registerUiTypes();
  composites_ = desktopComposites();
  engine_ = std::make_unique<QQmlEngine>();
  engine_->rootContext()->setContextProperty(QStringLiteral("indicator"), model_.get());
  engine_->rootContext()->setContextProperty(QStringLiteral("indicatorCompositing"), composites_);
  QQmlComponent component(engine_.get(),
                          QUrl(QStringLiteral("qrc:/ui/indicator/DictationOverlayView.qml")));
  QObject* created = component.create();
  window_.reset(qobject_cast<QQuickWindow*>(created));
  if (!window_) {
    indicatorWindowLogger().fault("The recording indicator could not be loaded: %{public}s",
                                  component.errorString().toStdString());
    delete created;
    return;
  }
  Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;
  // An X11 window manager honours a window's refusal of the focus and keeps it above the others.
  // A Wayland compositor managing XWayland's windows may give any window it maps the keyboard
  // (sway does), and typed keys would then land in the indicator: there it is a window no one
  // manages, which none focuses and the compositor draws above every other.
  if (platform::input::DesktopSession::fromEnvironment().isWayland()) {
    flags |= Qt::BypassWindowManagerHint;
  }
  window_->setFlags(flags);
  window_->setProperty("_q_showWithoutActivating", true);
  window_->setColor(Qt::transparent);
  window_->create();

  view_ = window_->findChild<QQuickItem*>(QStringLiteral("indicatorView"));
  if (view_) {
    connect(view_, &QQuickItem::implicitWidthChanged, this, [this] { fitToView(); });
    connect(view_, &QQuickItem::implicitHeightChanged, this, [this] { fitToView(); });
  }
  fitToView();
  connect(window_.get(), &QWindow::widthChanged, this, [this] { sizeChanged(); });
  connect(window_.get(), &QWindow::heightChanged, this, [this] { sizeChanged(); });
  connect(model_.get(), &IndicatorModel::statusChanged, this, [this] { updateVisibility(); });
  connect(model_.get(), &IndicatorModel::appearanceChanged, this, [this] { place(); });
  connect(model_.get(), &IndicatorModel::transcriptChanged, this, [this] { updateShape(); });
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this] { moveToScreenUnderPointer(true); });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this,
          [this] { moveToScreenUnderPointer(true); });
  moveToScreenUnderPointer(true);
  updateVisibility();
}

void IndicatorOverlayWindow::setFollowsMouse(bool follows) {
  if (!follows) {
    pointerMotion_.reset();
    return;
  }
  moveToScreenUnderPointer(true);
  // Where the pointer cannot be heard, the window still follows screen changes; the next
  // dictation tries again.
  if (!pointerMotion_) {
    pointerMotion_ = X11PointerMotion::start([this] { moveToScreenUnderPointer(false); });
  }
}

void IndicatorOverlayWindow::moveToScreenUnderPointer(bool force) {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) return;  // between screens: stay where it is
  if (!force && screen == currentScreen_) return;
  if (currentScreen_) disconnect(currentScreen_, nullptr, this, nullptr);
  currentScreen_ = screen;
  // A panel or dock that changes size re-fits the window.
  connect(screen, &QScreen::availableGeometryChanged, this, [this] { place(); });
  place();
}

QSize IndicatorOverlayWindow::viewSize() const {
  if (!view_) return QSize(1, 1);
  return QSize(std::max(1, static_cast<int>(std::ceil(view_->implicitWidth()))),
               std::max(1, static_cast<int>(std::ceil(view_->implicitHeight()))));
}

void IndicatorOverlayWindow::fitToView() {
  if (window_->size() != viewSize()) window_->resize(viewSize());
}

void IndicatorOverlayWindow::sizeChanged() {
  // A size the window reports need not be the last one asked for: on a busy desktop an older
  // request's answer can come last, and a window manager may resize the window itself. Left
  // there, the bubble is cut off or the pill floats in empty space; asked once more for what the
  // view wants, it ends there, without arguing with a window manager that keeps another size.
  const QSize wanted = viewSize();
  if (window_->size() == wanted) {
    askedAgainFor_ = QSize();
  } else if (wanted != askedAgainFor_) {
    askedAgainFor_ = wanted;
    window_->resize(wanted);
  }
  place();
}

void IndicatorOverlayWindow::place() {
  if (!window_ || !currentScreen_) return;
  if (window_->screen() != currentScreen_) window_->setScreen(currentScreen_);
  window_->setPosition(indicatorWindowOrigin(currentScreen_->availableGeometry(), window_->size(),
                                             model_->position()));
  updateShape();
}

QRegion IndicatorOverlayWindow::glassShape(double scale) const {
  QRegion shape;
  for (const char* name : {"pill", "bubble"}) {
    auto* item = window_->findChild<QQuickItem*>(QString::fromLatin1(name));
    if (!item || !item->isVisible() || item->width() <= 0) continue;
    // Its place at rest: the pill's own scale only plays while it comes and goes.
    const QQuickItem* parent = item->parentItem();
    const QRectF rest(item->x(), item->y(), item->width(), item->height());
    const QRectF scene = parent ? parent->mapRectToScene(rest) : rest;
    const double radius =
        QString::fromLatin1(name) == QLatin1String("pill") ? scene.height() / 2 : 12;
    const QRectF scaled(scene.topLeft() * scale, scene.size() * scale);
    shape += roundedRegion(scaled.toAlignedRect(), static_cast<int>(radius * scale));
  }
  // Rounded out to whole pixels, a pill of fractional width may overhang the window.
  return shape.intersected(QRect(QPoint(0, 0), (QSizeF(window_->size()) * scale).toSize()));
}

void IndicatorOverlayWindow::updateShape() {
  if (!window_) return;
  // Nothing blends the window's transparent corners: they are cut away.
  if (!composites_) window_->setMask(glassShape(1));
  Display* display = indicatorX11Display();
  if (!display) return;
  const auto id = static_cast<::Window>(window_->winId());
  if (blursBehind_) {
    // The compositor's region is in the window's device pixels; rectangles follow the rounded
    // ends row by row, as the protocol knows no radius.
    std::vector<platform::desktop::WindowRect> region;
    for (const QRect& rect : glassShape(window_->devicePixelRatio())) {
      region.push_back({rect.x(), rect.y(), rect.width(), rect.height()});
    }
    platform::desktop::requestBlurBehind(display, id, region);
    blurRequested_ = !region.empty();
  } else if (blurRequested_) {
    platform::desktop::withdrawBlurBehind(display, id);
    blurRequested_ = false;
  }
}

void IndicatorOverlayWindow::updateVisibility() {
  if (!window_) return;
  if (model_->pillShown()) {
    const bool showing = !window_->isVisible();
    if (showing) {
      // The compositor's blur comes and goes with its effect; asked again at each showing.
      Display* display = indicatorX11Display();
      blursBehind_ = display && platform::desktop::blurBehindOffered(display);
    }
    place();
    // A withdrawn window loses its desktop and states; they are set afresh before each map.
    if (showing) makeSticky(*window_);
    window_->show();
    window_->raise();
    // The pill's geometry settles after the first layout.
    QTimer::singleShot(0, this, [this] { updateShape(); });
  } else {
    window_->hide();
  }
}

}  // namespace sayl
