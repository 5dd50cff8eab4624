// Draws the views the screenshot check compares: the recording indicator in each of its states,
// the main window at its main moments with its Share menu opened under the pointer and its two
// alerts, the history list (filtered, with a row's context menu, and asking to delete two
// entries), an entry's page with its Share menu and its rename and delete dialogs and a long
// entry's page, the onboarding with its language question and a failed download, Diagnostics,
// the settings window on each tab (with the Max model's language list open, the user's own
// cleanup patterns, word remappings and a snippet, and the question before the whole history is
// cleared), the What's New window, the About panel (its credits also scrolled to the end), the
// floating capsule and the upgrade banner over content, and the status area's menu and the main
// window's own menu with its keys, each into "<name>.png" in the folder given; every window on a
// light desktop and on a dark one ("<name>-dark.png"), and the status area's icon on a light panel
// and a dark one. Run it the way screenshots.sh does (a private X server, software GL, reduced
// motion, DejaVu only, scale 1), so the same tree draws the same pixels.
// Animations run on a clock of fixed frames that this program moves, never on the wall clock:
// each picture shows the same moment of every animation, however busy the machine.
#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/dictation/installation_updater.h"
#include "app/history/history_container.h"
#include "app/history/transcription_entry.h"
#include "app/shell/about_panel.h"
#include "app/shell/app_dependencies.h"
#include "app/shell/menu_bar_menu.h"
#include "app/shell/sayl_macos_app.h"
#include "app/shell/status_area_icon.h"
#include "app/shell/testing/settings_window_stage.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/history/history_services.h"
#include "app/ui/history/history_view_model.h"
#include "app/ui/history/transcription_detail_model.h"
#include "app/ui/indicator/indicator_model.h"
#include "app/ui/main/testing/main_window_scene.h"
#include "app/ui/settings/diagnostics/diagnostics_view_model.h"
#include "app/ui/settings/diagnostics/testing/fake_diagnostics_services.h"
#include "app/ui/setup/setup_view_model.h"
#include "app/ui/setup/testing/fake_setup_services.h"
#include "app/ui/ui_types.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_pasteboard.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/event_limit.h"
#include "tools/ui/fixed_step_animation_driver.h"

namespace {

// Tuesday 2026-06-16 22:00 UTC: the history's "now", whatever the day of the run.
constexpr double kSnapshotNow = 1781647200;

// How far every animation is moved on before a picture is taken: past the end of each one that
// ends, and a fixed moment of each one that repeats.
constexpr qint64 kSettleMilliseconds = 800;

sayl::tools::FixedStepAnimationDriver* animations = nullptr;

// Runs the events until `done` holds, or the events' time limit has passed; whether it held.
template <typename Condition>
bool runEventsUntil(Condition done) {
  const auto giveUp = std::chrono::steady_clock::now() + platform::testing::eventLimit();
  while (!done() && std::chrono::steady_clock::now() < giveUp) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return done();
}

// Runs the events until `window` has drawn its first frame; says on stderr when it never did.
bool waitForFirstFrame(QQuickWindow& window) {
  bool drawn = false;
  const QMetaObject::Connection connection =
      QObject::connect(&window, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
  window.requestUpdate();
  runEventsUntil([&drawn] { return drawn; });
  QObject::disconnect(connection);
  if (!drawn) std::fprintf(stderr, "Gave up waiting for a window's first frame\n");
  return drawn;
}

// Moves every animation to the moment the pictures show; grabbing the window then draws a frame
// of that moment.
void settle() { animations->advanceBy(kSettleMilliseconds); }

bool savePicture(const QImage& image, const QString& file) {
  if (image.isNull() || !image.save(file)) {
    std::fprintf(stderr, "Could not draw %s\n", qPrintable(file));
    return false;
  }
  return true;
}

// Shows `item` alone in a window of its size on a plain backdrop and writes what it draws.
// `shown`, when given, acts on the view once it is on screen (opens a menu, say).
bool snapshot(QQuickItem* item, QSize size, QColor backdrop, const QString& file,
              const std::function<void()>& shown = {}) {
  QQuickWindow window;
  window.setColor(backdrop);
  window.resize(size);
  item->setParentItem(window.contentItem());
  item->setSize(size);
  window.show();
  if (!waitForFirstFrame(window)) return false;
  if (shown) {
    // What the view does with the pointer or keys, it does once its entrance has ended.
    settle();
    shown();
  }
  settle();
  const QImage image = window.grabWindow();
  item->setParentItem(nullptr);
  return savePicture(image, file);
}

std::unique_ptr<QQuickItem> load(QQmlEngine& engine, const char* url,
                                 const QVariantMap& properties) {
  QQmlComponent component(&engine, QUrl(QString::fromLatin1(url)));
  // Qt 6.4 crashes creating from a component that did not load.
  if (!component.isReady()) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return nullptr;
  }
  std::unique_ptr<QQuickItem> item(
      qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
  if (!item) std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
  return item;
}

// An item of QML written here, resolved as if it were the file at `url`.
std::unique_ptr<QQuickItem> loadInline(QQmlEngine& engine, const QByteArray& qml, const char* url) {
  QQmlComponent component(&engine);
  component.setData(qml, QUrl(QString::fromLatin1(url)));
  std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem*>(component.create()));
  if (!item) std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
  return item;
}

// The item named `name` under `root`, a delegate of a list or repeater included; null if none.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// Where the centre of `item` lies in its window.
QPoint centreOf(const QQuickItem& item) {
  return item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint();
}

// Whether the tooltip that the views of `item`'s engine share is showing.
bool showsToolTip(QQuickItem& item) {
  const QQmlProperty shared(&item, QStringLiteral("ToolTip.toolTip"), qmlContext(&item));
  const auto* toolTip = shared.read().value<QObject*>();
  return toolTip && toolTip->property("visible").toBool();
}

// Rests the pointer on `button` until its tooltip shows, then clicks it, as a person opening
// the button's menu does.
bool hoverThenClick(QQuickItem& button) {
  QQuickWindow& window = *button.window();
  const QPoint centre = centreOf(button);
  QTest::mouseMove(&window, centre);
  if (!runEventsUntil([&button] { return showsToolTip(button); })) {
    std::fprintf(stderr, "Gave up waiting for the tooltip of %s\n",
                 qPrintable(button.objectName()));
    return false;
  }
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre);
  return true;
}

// Rests the pointer on the item titled `title` of the open menu `menu`, and waits until it is
// highlighted: the picture then shows the item a person is about to choose, wherever the
// display's pointer happened to be before.
bool hoverMenuItem(QObject& menu, const QString& title) {
  for (QQuickItem* item : menu.findChildren<QQuickItem*>()) {
    if (item->property("text").toString() != title || !item->window()) continue;
    QTest::mouseMove(item->window(), centreOf(*item));
    if (runEventsUntil([item] { return item->property("highlighted").toBool(); })) return true;
  }
  std::fprintf(stderr, "Gave up waiting for the menu item %s\n", qPrintable(title));
  return false;
}

// The topmost row of `list`, a ListView; null when it shows none.
QQuickItem* firstRow(QQuickItem* list) {
  if (!list) return nullptr;
  auto* content = list->property("contentItem").value<QQuickItem*>();
  QQuickItem* first = nullptr;
  for (QQuickItem* row : content ? content->childItems() : QList<QQuickItem*>()) {
    if (!row->property("entryId").toString().isEmpty() && (!first || row->y() < first->y())) {
      first = row;
    }
  }
  return first;
}

// Closes the menu named `name` under `view`, so that the view's next picture is without it.
void closeMenu(QQuickItem& view, const char* name) {
  if (QObject* menu = view.findChild<QObject*>(QString::fromLatin1(name))) {
    QMetaObject::invokeMethod(menu, "close");
  }
}

struct IndicatorScene {
  const char* name;
  sayl::DictationIndicatorStatus status;
  sayl::VisualizerStyle style;
  const char* transcript;
  // Without a compositor the window cannot be see-through, and the glass is drawn opaque.
  bool compositing = true;
};

bool drawIndicators(QQmlEngine& engine, const QString& folder) {
  using sayl::DictationIndicatorStatus;
  using sayl::VisualizerStyle;
  const IndicatorScene scenes[] = {
      {"indicator-recording-bars", DictationIndicatorStatus::recording, VisualizerStyle::bars, ""},
      {"indicator-recording-tide", DictationIndicatorStatus::recording, VisualizerStyle::tide, ""},
      {"indicator-recording-ember", DictationIndicatorStatus::recording, VisualizerStyle::ember,
       ""},
      {"indicator-recording-aurora", DictationIndicatorStatus::recording, VisualizerStyle::aurora,
       ""},
      {"indicator-recording-lumen", DictationIndicatorStatus::recording, VisualizerStyle::lumen,
       ""},
      {"indicator-prewarming", DictationIndicatorStatus::prewarming, VisualizerStyle::bars, ""},
      {"indicator-transcribing", DictationIndicatorStatus::transcribing, VisualizerStyle::bars, ""},
      {"indicator-failed", DictationIndicatorStatus::failed, VisualizerStyle::bars, ""},
      {"indicator-live-text", DictationIndicatorStatus::recording, VisualizerStyle::bars,
       "and so the meeting moved to Thursday, when everyone who had asked to join could finally "
       "make it, including the two new people from the design team and their manager"},
      {"indicator-recording-no-compositor", DictationIndicatorStatus::recording,
       VisualizerStyle::bars, "", false},
  };
  bool drawn = true;
  for (const IndicatorScene& scene : scenes) {
    sayl::IndicatorModel model;
    model.setStyle(scene.style);
    model.setStatus(scene.status);
    model.setLiveTranscript(QString::fromUtf8(scene.transcript));
    model.setMeter({.rms = 0.2f, .peak = 0.3f, .speechBandShare = 0.8f, .sequence = 1});
    auto view = load(engine, "qrc:/ui/indicator/RecordingIndicatorView.qml",
                     {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&model))},
                      {QStringLiteral("compositing"), scene.compositing}});
    if (!view) return false;
    const QSize size(scene.transcript[0] ? QSize(520, 150) : QSize(260, 64));
    drawn &=
        snapshot(view.get(), size, QColor(0x3a, 0x3f, 0x4b), folder + "/" + scene.name + ".png");
  }
  return drawn;
}

// The settings' style sample: under reduced motion its level holds still.
bool drawStylePreview(QQmlEngine& engine, const QString& folder) {
  auto view = load(engine, "qrc:/ui/indicator/IndicatorStylePreview.qml",
                   {{QStringLiteral("style"), QStringLiteral("tide")}});
  return view && snapshot(view.get(), QSize(320, 80), QColor(0x3a, 0x3f, 0x4b),
                          folder + "/indicator-style-preview.png");
}

// The recording stage's panel with its glow, around a still bar display.
bool drawStage(QQmlEngine& engine, const QString& folder) {
  const auto view = loadInline(
      engine,
      "import QtQuick\nimport Sayl.Ui\n"
      "Item {\n"
      "  StageGlow { stage: stage; tint: '#818CF8'; color: Qt.rgba(0.51, 0.55, 0.97, 0.6) }\n"
      "  VisualizerStage { id: stage; x: 40; y: 32; width: 400; height: 96; cornerRadius: 24\n"
      "    LevelDisplay { anchors.fill: parent; style: 'bars'; reduceMotion: true } } }\n",
      "qrc:/ui/visualizer/StageSnapshot.qml");
  if (!view) return false;
  return snapshot(view.get(), QSize(480, 160), QColor(0xf4, 0xf3, 0xf8),
                  folder + "/visualizer-stage.png");
}

// A desktop in dark mode, as the application's palette tells it: a dark window, light text.
QPalette darkDesktopPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x24, 0x24, 0x27));
  palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf5));
  palette.setColor(QPalette::Base, QColor(0x1c, 0x1c, 0x1f));
  palette.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf5));
  palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x38));
  palette.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf5));
  palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0x9a));
  return palette;
}

// While it lives, the desktop is dark when `dark` says so; after, its palette is as before.
class DesktopAppearance {
 public:
  explicit DesktopAppearance(bool dark) : before_(QGuiApplication::palette()) {
    if (dark) QGuiApplication::setPalette(darkDesktopPalette());
  }
  ~DesktopAppearance() { QGuiApplication::setPalette(before_); }
  DesktopAppearance(const DesktopAppearance&) = delete;
  DesktopAppearance& operator=(const DesktopAppearance&) = delete;

 private:
  QPalette before_;
};

// "<folder>/<name>.png", or "<folder>/<name>-dark.png" for the dark desktop.
QString pictureFile(const QString& folder, const char* name, bool dark) {
  return folder + "/" + QString::fromLatin1(name) + (dark ? QStringLiteral("-dark") : QString()) +
         QStringLiteral(".png");
}

// The backdrop behind a view: the desktop's window colour, light or dark.
QColor backdrop(bool dark) { return dark ? Qt::black : Qt::white; }

// The main window waiting, recording, showing a finished note with its Share menu open, offering
// a newer model, and with its alerts: a note without speech, and the old model to delete or keep.
bool drawMainWindow(QQmlEngine& engine, const QString& folder, bool dark) {
  using sayl::testing::MainWindowScene;
  struct MainScene {
    const char* name;
    MainWindowScene scene;
    // An alert opens only in a window: its scene is entered once the view is on screen.
    bool alert = false;
  };
  const MainScene scenes[] = {
      {"main-idle", MainWindowScene::idle},
      {"main-recording", MainWindowScene::recording},
      {"main-finished-note", MainWindowScene::finishedNote},
      {"main-upgrade-banner", MainWindowScene::upgradeBanner},
      {"main-no-speech", MainWindowScene::noSpeech, true},
      {"main-model-updated", MainWindowScene::modelUpdated, true},
  };
  const DesktopAppearance appearance(dark);
  bool drawn = true;
  for (const MainScene& scene : scenes) {
    sayl::testing::MainWindowStage stage(engine);
    auto view = stage.loadView();
    if (!view) return false;
    if (!scene.alert) stage.enter(scene.scene);
    const auto enter = [&stage, &scene] { stage.enter(scene.scene); };
    drawn &=
        snapshot(view.get(), QSize(520, 680), backdrop(dark), pictureFile(folder, scene.name, dark),
                 scene.alert ? std::function<void()>(enter) : std::function<void()>());
  }
  // The finished note's Share menu, opened with the pointer resting on its button.
  sayl::testing::MainWindowStage stage(engine);
  auto view = stage.loadView();
  if (!view) return false;
  stage.enter(MainWindowScene::finishedNote);
  QQuickItem* viewItem = view.get();
  drawn &= snapshot(viewItem, QSize(520, 680), backdrop(dark),
                    pictureFile(folder, "main-share-menu", dark), [viewItem, &drawn] {
                      QQuickItem* share = findItem(viewItem, QStringLiteral("shareButton"));
                      drawn &= share && hoverThenClick(*share);
                    });
  return drawn;
}

// The scrolling form shown under `item`; none when its page does not scroll.
QQuickItem* shownForm(QQuickItem* item) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) continue;
    if (auto* flickable = child->property("flickable").value<QQuickItem*>()) return flickable;
    if (QQuickItem* found = shownForm(child)) return found;
  }
  return nullptr;
}

// Scrolls `form` until `item` lies a third of the way down it, as a person scrolls to a control
// before using it, or as near as the form goes.
void scrollTo(QQuickItem& form, const QQuickItem& item) {
  auto* content = form.property("contentItem").value<QQuickItem*>();
  const double top = item.mapToItem(content, QPointF(0, 0)).y();
  const double bottom = form.property("contentHeight").toDouble() - form.height();
  form.setProperty("contentY", std::clamp(top - form.height() / 3, 0.0, bottom));
  settle();
}

// The item named `name` in the settings window's shown form, scrolled into view and drawn into
// `file`; when it is a picker's row, with its picker clicked open, so the pointer rests on the list
// where the closed box was, otherwise with the pointer on the page's margin. Then the form is at
// its top again, the picker closed.
bool drawInView(QQuickWindow& window, const char* name, const QString& file) {
  QQuickItem* form = shownForm(window.contentItem());
  QQuickItem* item = findItem(window.contentItem(), QString::fromLatin1(name));
  if (!form || !item) {
    std::fprintf(stderr, "No %s to draw\n", name);
    return false;
  }
  scrollTo(*form, *item);
  QQuickItem* picker = findItem(item, QStringLiteral("picker"));
  if (picker) {
    QTest::mouseMove(&window, centreOf(*picker));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centreOf(*picker));
    settle();
    // The pointer stirs on the open list, which lights up the row under it.
    QTest::mouseMove(&window, centreOf(*picker) + QPoint(1, 0));
  } else {
    // The pointer on the page's margin, where it lights up nothing.
    QTest::mouseMove(&window, QPoint(2, window.height() / 2));
  }
  settle();
  const bool drawn = savePicture(window.grabWindow(), file);
  if (picker) QMetaObject::invokeMethod(picker->property("popup").value<QObject*>(), "close");
  form->setProperty("contentY", 0);
  settle();
  return drawn;
}

// The button named `name` in the settings window's shown form, scrolled into view and clicked,
// drawn with the dialog it opens, `dialog`, into `file`; then the dialog is cancelled and the form
// is at its top again.
bool drawClicked(QQuickWindow& window, const char* name, const char* dialog, const QString& file) {
  QQuickItem* form = shownForm(window.contentItem());
  QQuickItem* button = findItem(window.contentItem(), QString::fromLatin1(name));
  // The dialog belongs to the page that holds the button.
  QObject* opened = nullptr;
  for (QQuickItem* page = button; page && !opened; page = page->parentItem()) {
    opened = page->findChild<QObject*>(QString::fromLatin1(dialog));
  }
  if (!form || !button || !opened) {
    std::fprintf(stderr, "No %s to click or no %s\n", name, dialog);
    return false;
  }
  scrollTo(*form, *button);
  QTest::mouseMove(&window, centreOf(*button));
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centreOf(*button));
  // The pointer leaves for the page's margin, where it lights up nothing.
  QTest::mouseMove(&window, QPoint(2, window.height() / 2));
  settle();
  const bool drawn = opened->property("opened").toBool() && savePicture(window.grabWindow(), file);
  if (!drawn) std::fprintf(stderr, "%s did not open %s\n", name, dialog);
  // A dialog is turned down; a sheet, which has no answer to give, is closed.
  const bool answers = opened->metaObject()->indexOfMethod("reject()") >= 0;
  QMetaObject::invokeMethod(opened, answers ? "reject" : "close");
  form->setProperty("contentY", 0);
  settle();
  return drawn;
}

// The Text page's word remappings, one on and one off, and a snippet, as a user who made them
// sees them; afterwards the page holds none again, as its other pictures show it.
bool drawRemappings(sayl::TextCleanupManager& cleanup, QQuickWindow& window, const QString& file) {
  cleanup.setRemappings({
      {.id = platform::Uuid::random(),
       .isEnabled = true,
       .match = "jay son",
       .replacement = "JSON"},
      {.id = platform::Uuid::random(), .isEnabled = false, .match = "sail", .replacement = "Sayl"},
  });
  cleanup.setSnippets({{.id = platform::Uuid::random(),
                        .isEnabled = true,
                        .trigger = "my address",
                        .expansion = "12 Harbour Lane\nPortsmouth"}});
  const bool drawn = drawInView(window, "remappingsSection", file);
  cleanup.setRemappings({});
  cleanup.setSnippets({});
  settle();
  return drawn;
}

// The settings window of the whole application on each of its tabs; the window draws itself at
// its own size. A page taller than the window is drawn once more scrolled to its end ("-end"), so
// what lies below the fold is compared too.
bool drawSettingsWindow(const QString& folder, bool dark) {
  using sayl::testing::SettingsWindowStage;
  const DesktopAppearance appearance(dark);
  SettingsWindowStage stage;
  bool drawn = true;
  for (const std::string_view tab : SettingsWindowStage::tabs) {
    QQuickWindow* window = stage.show(tab);
    if (!window) return false;
    settle();
    const std::string name = "settings-" + std::string(tab);
    drawn &= savePicture(window->grabWindow(), pictureFile(folder, name.c_str(), dark));
    QQuickItem* form = shownForm(window->contentItem());
    const double overflow = form ? form->property("contentHeight").toDouble() - form->height() : 0;
    if (overflow > 1) {
      form->setProperty("contentY", overflow);
      settle();
      drawn &=
          savePicture(window->grabWindow(), pictureFile(folder, (name + "-end").c_str(), dark));
      form->setProperty("contentY", 0);
    }
    if (tab == "models") {
      drawn &= drawInView(*window, "languagePicker",
                          pictureFile(folder, "settings-models-language", dark));
    }
    if (tab == "text") {
      drawn &= drawInView(*window, "customPatternsSection",
                          pictureFile(folder, "settings-text-custom-patterns", dark));
      drawn &= drawClicked(*window, "addCustomPattern", "addPatternSheet",
                           pictureFile(folder, "settings-text-add-pattern", dark));
      drawn &= drawClicked(*window, "addSnippet", "snippetEditor",
                           pictureFile(folder, "settings-text-add-snippet", dark));
      drawn &= drawRemappings(stage.application().deps().textCleanupManager(), *window,
                              pictureFile(folder, "settings-text-remappings", dark));
    }
    if (tab == "general") {
      drawn &= drawClicked(*window, "clearAllHistory", "clearHistoryConfirmation",
                           pictureFile(folder, "settings-general-clear-history", dark));
    }
  }
  return drawn;
}

// The onboarding of a new user as its window shows it, at the top and scrolled to its end: the
// checklist, the preferences and the button that ends it; then its language question and the
// alert of a failed download.
bool drawSetup(QQmlEngine& engine, const QString& folder, bool dark) {
  const DesktopAppearance appearance(dark);
  auto services = std::make_shared<sayl::testing::FakeSetupServices>();
  sayl::CatalogueModel model;
  model.internalName = "parakeet-unified-en";
  model.friendlyName = "English, live";
  model.displayName = "Parakeet Unified";
  services->values.models = {model};
  services->values.hotkey = sayl::HotKey::defaultHotKey();
  sayl::SetupViewModel viewModel;
  viewModel.setServices(services);
  auto view =
      load(engine, "qrc:/ui/setup/SetupView.qml",
           {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&viewModel))}});
  if (!view) return false;
  const QSize size(static_cast<int>(view->implicitWidth()),
                   static_cast<int>(view->implicitHeight()));
  bool drawn = snapshot(view.get(), size, backdrop(dark), pictureFile(folder, "setup", dark));
  if (QQuickItem* form = view->findChild<QQuickItem*>(QStringLiteral("setupScroller"))) {
    form->setProperty("contentY", form->property("contentHeight").toDouble() - form->height());
    drawn &= snapshot(view.get(), size, backdrop(dark), pictureFile(folder, "setup-end", dark));
  }
  // The question of how the user will dictate, asked before the first model downloads.
  QObject* question = view->findChild<QObject*>(QStringLiteral("languageDialog"));
  drawn &= question &&
           snapshot(view.get(), size, backdrop(dark), pictureFile(folder, "setup-language", dark),
                    [question] { QMetaObject::invokeMethod(question, "open"); });
  if (question) QMetaObject::invokeMethod(question, "close");
  // The first model's download failed.
  drawn &= snapshot(view.get(), size, backdrop(dark),
                    pictureFile(folder, "setup-download-failed", dark), [&services] {
                      services->values.downloadError =
                          "Could not reach the model hub at 127.0.0.1:8080. Check that this "
                          "computer is connected to the internet and try again.";
                      services->notify();
                    });
  return drawn;
}

// A recording of `seconds` of a quiet tone, kept at `date` as an unfinished one.
bool writeRecording(const std::filesystem::path& file, int seconds, double date) {
  const std::string command = "sox -q -n -r 16000 -c 1 -e floating-point -b 32 '" + file.string() +
                              "' synth " + std::to_string(seconds) + " sine 440 vol 0.1";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "Could not make %s with sox\n", file.c_str());
    return false;
  }
  std::filesystem::last_write_time(
      file, std::filesystem::file_time_type::clock::now() +
                std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
                    std::chrono::duration<double>(date - QDateTime::currentSecsSinceEpoch())));
  return true;
}

// The Diagnostics page holding two unfinished recordings, one with a note beside it.
bool drawDiagnostics(QQmlEngine& engine, const QString& folder,
                     const std::filesystem::path& scratch, bool dark) {
  const DesktopAppearance appearance(dark);
  auto services = std::make_shared<sayl::testing::FakeDiagnosticsServices>();
  services->folders.unfinishedFolder = scratch / "Unfinished";
  services->folders.recentFolder = scratch / "Recent";
  services->folders.comparisonClip = scratch / "comparison-clip.wav";
  services->folders.levelsLog = scratch / "levels.log";
  std::filesystem::create_directories(services->folders.unfinishedFolder);
  const std::filesystem::path first = services->folders.unfinishedFolder / "recording-1.wav";
  const std::filesystem::path second = services->folders.unfinishedFolder / "recording-2.wav";
  // Half a minute past the minute shown, so the seconds the file clock rounds never change it.
  if (!writeRecording(first, 2, kSnapshotNow - 3600 + 30) ||
      !writeRecording(second, 5, kSnapshotNow - 600 + 30)) {
    return false;
  }
  std::ofstream(services->folders.unfinishedFolder / "recording-2.txt")
      << "Live typing seemed to miss words: 12 were heard, 9 were typed.";
  sayl::DiagnosticsViewModel viewModel;
  viewModel.setServices(services);
  auto view =
      load(engine, "qrc:/ui/settings/diagnostics/DiagnosticsView.qml",
           {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&viewModel))}});
  if (!view) return false;
  // The page shows only in the settings window, which gives its pages the colours of their
  // controls; drawn on its own it is given the same.
  const auto host = loadInline(engine, "import \"../design\"\nSaylThemedView {}\n",
                               "qrc:/ui/settings/SettingsPageHost.qml");
  if (!host) return false;
  const QSize size(580, 560);
  view->setParentItem(host.get());
  view->setSize(size);
  const bool drawn = snapshot(host.get(), size, backdrop(dark),
                              pictureFile(folder, "diagnostics-unfinished", dark));
  view->setParentItem(nullptr);
  return drawn;
}

std::shared_ptr<sayl::TranscriptionEntry> entry(const char* text, double age, const char* mode,
                                                bool starred, const char* title = nullptr) {
  sayl::TranscriptionEntryValues values;
  values.id = platform::Uuid::random();
  values.text = text;
  values.createdAt = sayl::dateFromSecondsSince1970(kSnapshotNow - age);
  values.duration = 12;
  values.modelName = "parakeet-tdt-0.6b-v3";
  values.modelProvider = "corvane";
  values.sourceMode = mode;
  values.isStarred = starred;
  if (title) values.customTitle = std::string(title);
  values.language = "en";
  return std::make_shared<sayl::TranscriptionEntry>(std::move(values));
}

// The history empty, then holding entries of several days (also asking to delete two of them),
// then showing one entry's page with its menus and dialogs.
bool drawHistory(QQmlEngine& engine, const QString& folder, const std::filesystem::path& scratch,
                 bool dark) {
  const DesktopAppearance appearance(dark);
  platform::store::UserDefaults defaults(scratch / "defaults.json");
  sayl::TextCleanupManager cleanup(defaults);
  auto container = sayl::HistoryContainer::openInMemory();
  platform::desktop::testing::FakePasteboard pasteboard;
  platform::clock::VirtualClock clock;
  sayl::HistoryServices services;
  services.context = &container->mainContext();
  services.cleanup = &cleanup;
  services.pasteboard = &pasteboard;
  services.clock = &clock;
  services.now = [] { return sayl::dateFromSecondsSince1970(kSnapshotNow); };
  services.zoneId = "UTC";
  services.localeId = "en_US";

  sayl::HistoryViewModel model;
  model.setServices(services);
  auto view =
      load(engine, "qrc:/ui/history/HistoryView.qml",
           {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(&model))}});
  if (!view) return false;
  bool drawn = snapshot(view.get(), QSize(520, 640), backdrop(dark),
                        pictureFile(folder, "history-empty", dark));

  constexpr double kHour = 3600;
  // The list shows a title instead of the text; the entry's page shows both.
  const auto titled = entry("milk, eggs, rye bread, coffee beans and something for Sunday",
                            26 * kHour, "note", false, "Shopping list");
  const auto newest = entry("send the quarterly numbers to Dana before the review", 0.5 * kHour,
                            "dictation", false);
  const auto starred =
      entry("remember to book the train for the conference in March", 3 * kHour, "note", true);
  for (const auto& stored : {
           newest,
           starred,
           entry("the draft reads well but the second section needs a shorter opening", 20 * kHour,
                 "dictation", false),
           titled,
           entry("call the plumber about the kitchen sink", 3 * 24 * kHour, "dictation", false),
           entry("ideas for the garden: tomatoes, basil, a small pond", 40 * 24 * kHour, "note",
                 false),
       }) {
    container->mainContext().insert(stored);
  }
  container->mainContext().save();
  drawn &= snapshot(view.get(), QSize(520, 640), backdrop(dark),
                    pictureFile(folder, "history-list", dark));

  // Only the notes, their chip on the bar above the list.
  model.setModeFilter(QStringLiteral("note"));
  drawn &= snapshot(view.get(), QSize(520, 640), backdrop(dark),
                    pictureFile(folder, "history-filtered", dark));
  model.clearFilters();

  // The context menu of the first row, opened where it was right-clicked.
  QQuickItem* viewItem = view.get();
  drawn &= snapshot(viewItem, QSize(520, 640), backdrop(dark),
                    pictureFile(folder, "history-context-menu", dark), [viewItem, &drawn] {
                      QQuickItem* row = firstRow(findItem(viewItem, QStringLiteral("list")));
                      drawn &= row != nullptr;
                      if (row) {
                        QTest::mouseClick(row->window(), Qt::RightButton, Qt::NoModifier,
                                          centreOf(*row));
                        settle();
                      }
                      QObject* menu = viewItem->findChild<QObject*>(QStringLiteral("contextMenu"));
                      drawn &= menu && hoverMenuItem(*menu, QStringLiteral("Copy"));
                    });
  closeMenu(*viewItem, "contextMenu");

  // Two entries to delete, waiting for the answer.
  drawn &= snapshot(viewItem, QSize(520, 640), backdrop(dark),
                    pictureFile(folder, "history-delete-selection", dark), [&] {
                      model.requestDeletion({QString::fromStdString(newest->id().uuidString()),
                                             QString::fromStdString(starred->id().uuidString())});
                    });
  model.cancelDeletion();

  model.openEntry(QString::fromStdString(titled->id().uuidString()));
  drawn &= snapshot(view.get(), QSize(520, 640), backdrop(dark),
                    pictureFile(folder, "history-entry", dark));

  // The entry's Share menu, opened with the pointer resting on its button.
  drawn &= snapshot(viewItem, QSize(520, 640), backdrop(dark),
                    pictureFile(folder, "history-entry-share-menu", dark), [viewItem, &drawn] {
                      QQuickItem* share = findItem(viewItem, QStringLiteral("shareButton"));
                      drawn &= share != nullptr;
                      if (share) {
                        QTest::mouseMove(share->window(), centreOf(*share));
                        QTest::mouseClick(share->window(), Qt::LeftButton, Qt::NoModifier,
                                          centreOf(*share));
                      }
                    });
  closeMenu(*viewItem, "shareMenu");

  // The entry's rename dialog.
  drawn &= snapshot(view.get(), QSize(520, 640), backdrop(dark),
                    pictureFile(folder, "history-entry-rename", dark),
                    [&model] { model.detailModel()->beginRename(); });
  model.detailModel()->setProperty("showRenameAlert", false);

  // The entry's delete confirmation.
  drawn &= snapshot(view.get(), QSize(520, 640), backdrop(dark),
                    pictureFile(folder, "history-entry-delete", dark),
                    [&model] { model.detailModel()->setProperty("showDeleteConfirmation", true); });
  model.detailModel()->setProperty("showDeleteConfirmation", false);

  // A long entry, whose text runs on under the floating Copy and Share capsule.
  const auto minutes = entry(
      "Minutes of the planning meeting. We agreed to move the launch to the second week of "
      "September, so that the translations are finished and the support team has time to read "
      "the new help pages. Dana will send the quarterly numbers before the review on Friday, and "
      "Sam will book the large room for the workshop. The design team showed three versions of "
      "the new start page; most of us preferred the second one, with the bigger search field and "
      "the shorter list of recent files. Two open questions remain: whether the old import "
      "format is still needed by the customers who asked about it last spring, and who takes "
      "over the weekly report while Alex is away. We will come back to both next Tuesday. The "
      "budget for the trade fair stays as planned, but the stand will be smaller than last year "
      "and we will bring only two of the demonstration machines. Everyone should send their "
      "travel dates to the office by the end of the month, and remember that the train tickets "
      "are cheaper when they are booked early.\n\nAfter the break we went through the list of "
      "complaints from the last survey. Most of them are about the slow search on large "
      "folders, which the new index should fix, and about the settings that are hard to find. "
      "Robin suggested a short tour for new users that points at the three settings people ask "
      "about most; we will try it with a small group first and see whether the questions to the "
      "support team go down. Finally, the office will be closed on the last Friday of the month "
      "for the move to the new floor, so please take your things home the evening before. The "
      "next meeting is in the small room, since the large one is booked for the workshop, and "
      "it starts half an hour later than usual.",
      5 * kHour, "note", false);
  container->mainContext().insert(minutes);
  container->mainContext().save();
  model.openEntry(QString::fromStdString(minutes->id().uuidString()));
  drawn &= snapshot(view.get(), QSize(520, 640), backdrop(dark),
                    pictureFile(folder, "history-entry-long", dark));
  return drawn;
}

// The regular material over content: the floating capsule and the upgrade banner laid over text
// and colours, which they blur.
bool drawMaterial(QQmlEngine& engine, const QString& folder, bool dark) {
  const DesktopAppearance appearance(dark);
  const auto view = loadInline(engine, R"(
import QtQuick
import Sayl.Ui
import "../design"
SaylThemedView {
    SaylBackdrop { id: backdrop; anchors.fill: parent }
    Item {
        id: content
        anchors.fill: parent
        Rectangle { x: 300; y: 40; width: 120; height: 120; radius: 60; color: "#E07BDA" }
        Rectangle { x: 60; y: 150; width: 90; height: 90; radius: 45; color: "#6FE3F5" }
        Text {
            x: 24; y: 24; width: parent.width - 48
            wrapMode: Text.Wrap
            font.family: "serif"; font.pixelSize: 22
            color: SaylPalette.ink
            text: "The meeting moved to Thursday, when everyone who had asked to join could "
                  + "finally make it, including the two new people from the design team."
        }
    }
    SaylActionCapsule {
        beneath: [backdrop, content]
        x: (parent.width - width) / 2; y: 56
        SaylCapsuleButton { primary: true; text: "Copy"; glyph: "doc.on.doc" }
        SaylCapsuleButton { text: "Share"; glyph: "square.and.arrow.up" }
    }
    ModelUpgradeBanner {
        beneath: [backdrop, content]
        x: 24; y: 150; width: parent.width - 48
        subtitle: "Model B gives better results than your current model."
    }
}
)",
                               "qrc:/ui/main/MaterialSnapshot.qml");
  return view && snapshot(view.get(), QSize(460, 260), backdrop(dark),
                          pictureFile(folder, "material-over-content", dark));
}

// The What's New window as the application opens it: its host window around the changelog, at
// the size the changelog asks for.
bool drawWhatsNew(QQmlEngine& engine, const QString& folder, bool dark) {
  const DesktopAppearance appearance(dark);
  QQmlContext context(engine.rootContext());
  context.setContextProperty(QStringLiteral("contentSource"),
                             QUrl(QStringLiteral("qrc:/ui/main/ChangelogView.qml")));
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/ui/main/WhatsNewWindow.qml")));
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create(&context)));
  if (!window) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return false;
  }
  window->show();
  if (!waitForFirstFrame(*window)) return false;
  settle();
  return savePicture(window->grabWindow(), pictureFile(folder, "whatsnew", dark));
}

// The About panel at the size its layout gives it, then with its credits scrolled to the end.
bool drawAboutPanel(QQmlEngine& engine, const QString& folder, bool dark) {
  const DesktopAppearance appearance(dark);
  // The package's copy, as users of the package see it.
  const std::unique_ptr<QQuickWindow> panel = sayl::makeAboutPanel(
      engine,
      sayl::InstallationUpdater::updatesNoteFor(platform::files::InstallationKind::package));
  if (!panel) return false;
  panel->show();
  if (!waitForFirstFrame(*panel)) return false;
  settle();
  bool drawn = savePicture(panel->grabWindow(), pictureFile(folder, "about", dark));
  QQuickItem* credits = findItem(panel->contentItem(), QStringLiteral("creditsScroller"));
  if (!credits) std::fprintf(stderr, "The About panel's credits do not scroll\n");
  drawn &= credits != nullptr;
  if (credits) {
    credits->setProperty("contentY",
                         credits->property("contentHeight").toDouble() - credits->height());
    settle();
    drawn &= savePicture(panel->grabWindow(), pictureFile(folder, "about-end", dark));
  }
  panel->hide();
  return drawn;
}

// The status area's icon at the sizes panels draw it, on a light panel and on a dark one.
bool drawStatusIcon(const QString& folder) {
  const QIcon icon = sayl::statusAreaIcon();
  const int sizes[] = {16, 22, 24, 32};
  bool drawn = true;
  for (const bool dark : {false, true}) {
    QImage panel(176, 44, QImage::Format_ARGB32);
    panel.fill(dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf6, 0xf5, 0xf4));
    QPainter painter(&panel);
    int x = 12;
    for (const int size : sizes) {
      painter.drawPixmap(x, (panel.height() - size) / 2, icon.pixmap(size));
      x += size + 12;
    }
    painter.end();
    drawn &= savePicture(panel, pictureFile(folder, "status-icon", dark));
  }
  return drawn;
}

// The application's two menus: the status area's, and the main window's own menu, which stands in
// for it on a desktop without a status area, with the keys the window answers beside its items;
// each with the pointer resting on Settings.
bool drawMenus(const QString& folder, bool dark) {
  const DesktopAppearance appearance(dark);
  sayl::testing::SettingsWindowStage stage;
  sayl::SaylMacOSApp& app = stage.application();

  QMenu& statusMenu = *app.menuBarMenu().menu();
  statusMenu.popup(QPoint(40, 40));
  bool drawn = runEventsUntil([&statusMenu] { return statusMenu.isVisible(); });
  QAction* settingsAction = nullptr;
  for (QAction* action : statusMenu.actions()) {
    if (action->text() == QStringLiteral("Settings…")) settingsAction = action;
  }
  drawn &= settingsAction != nullptr;
  if (settingsAction) statusMenu.setActiveAction(settingsAction);
  drawn &= savePicture(statusMenu.grab().toImage(), pictureFile(folder, "status-menu", dark));
  statusMenu.hide();

  app.openMainWindow();
  auto* window = qobject_cast<QQuickWindow*>(app.mainWindow());
  auto* bar = window ? window->findChild<QQuickItem*>(QStringLiteral("menuBar")) : nullptr;
  QObject* about = window ? window->findChild<QObject*>(QStringLiteral("aboutItem")) : nullptr;
  QObject* menu = about ? about->property("menu").value<QObject*>() : nullptr;
  if (!bar || !menu || !waitForFirstFrame(*window)) {
    std::fprintf(stderr, "The main window shows no application menu\n");
    return false;
  }
  settle();
  const QPoint title = bar->mapToScene(QPointF(12, bar->height() / 2)).toPoint();
  QTest::mouseMove(window, title);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, title);
  drawn &= runEventsUntil([menu] { return menu->property("opened").toBool(); }) &&
           hoverMenuItem(*menu, QStringLiteral("Settings…"));
  settle();
  // The menu and the bar above it; the view beyond them has pictures of its own.
  auto* shown = menu->property("contentItem").value<QQuickItem*>();
  drawn &= shown != nullptr;
  const QRectF area = shown ? shown->mapRectToScene(shown->boundingRect()) : QRectF();
  const QRect kept(0, 0, static_cast<int>(area.right()) + 16, static_cast<int>(area.bottom()) + 16);
  drawn &= savePicture(window->grabWindow().copy(kept),
                       pictureFile(folder, "main-application-menu", dark));
  QMetaObject::invokeMethod(menu, "close");
  window->hide();
  return drawn;
}

}  // namespace

int main(int argc, char** argv) {
  // The single-threaded render loop leaves the animations to the driver installed below.
  qputenv("QSG_RENDER_LOOP", "basic");
  // A QApplication: the settings window's application makes its tray menu from widgets.
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
  sayl::registerUiTypes();
  sayl::tools::FixedStepAnimationDriver driver;
  animations = &driver;
  QQmlEngine engine;
  const std::filesystem::path scratch = std::filesystem::path(argv[1]) / ".scratch";
  std::filesystem::create_directories(scratch);
  bool drawn = drawIndicators(engine, folder) && drawStylePreview(engine, folder) &&
               drawStage(engine, folder);
  for (const bool dark : {false, true}) {
    drawn = drawn && drawMainWindow(engine, folder, dark) &&
            drawHistory(engine, folder, scratch, dark) && drawSetup(engine, folder, dark) &&
            drawDiagnostics(engine, folder, scratch, dark) && drawSettingsWindow(folder, dark) &&
            drawWhatsNew(engine, folder, dark) && drawAboutPanel(engine, folder, dark) &&
            drawMaterial(engine, folder, dark) && drawMenus(folder, dark);
  }
  drawn = drawn && drawStatusIcon(folder);
  std::filesystem::remove_all(scratch);
  return drawn ? 0 : 1;
}
