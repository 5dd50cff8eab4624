#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/history/cloud_settings_sync.h"
#include "app/text/synced_setting.h"
#include "app/text/text_cleanup_manager.h"
#include "app/ui/settings/text/text_cleanup_settings_view_model.h"
#include "app/ui/ui_types.h"
#include "platform/clock/virtual_clock.h"
#include "platform/store/key_value_store.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace text_cleanup_settings_view_qml_test {

// The page as QML draws it, offscreen, over a real manager and sync, counting what is reported
// for sync. The settings file and the synced documents are written within every change, or with
// `writesBehind`, behind their changes on a clock that never moves, as if the user acted within
// the application's half second.
class TextCleanupSettingsViewQml : public ::testing::Test {
 protected:
  explicit TextCleanupSettingsViewQml(bool writesBehind = false)
      : defaults_(folder_ / "defaults.json", writeBehind(writesBehind)),
        manager_(defaults_, hint_),
        store_(folder_ / "shared", writeBehind(writesBehind)),
        sync_(manager_, store_, defaults_) {
    registerUiTypes();
    manager_.setOnSettingPersisted([this](SyncedSetting setting) { reported_.push_back(setting); });
    page_.setServices(&manager_, &sync_);
    window_.resize(580, 1400);
  }

  // `throughWindow`: the page makes its own model over the window's services, as in the
  // settings window, instead of the test's.
  QQuickItem* load(bool throughWindow = false) {
    QQmlComponent component(
        &engine_, QUrl(QStringLiteral("qrc:/ui/settings/text/TextCleanupSettingsView.qml")));
    auto* context = new QQmlContext(engine_.rootContext(), &engine_);
    context->setContextProperty(QStringLiteral("textCleanupManager"), &manager_);
    context->setContextProperty(QStringLiteral("cloudSync"), &sync_);
    QVariantMap properties;
    if (!throughWindow) {
      properties[QStringLiteral("viewModel")] = QVariant::fromValue(static_cast<QObject*>(&page_));
    }
    // Qt 6.4 crashes creating a component that failed to load.
    if (!component.isReady()) {
      ADD_FAILURE() << component.errorString().toStdString();
      return nullptr;
    }
    QObject* created = component.createWithInitialProperties(properties, context);
    view_.reset(qobject_cast<QQuickItem*>(created));
    EXPECT_NE(view_, nullptr) << component.errorString().toStdString();
    if (!view_) return nullptr;
    view_->setParentItem(window_.contentItem());
    window_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    QCoreApplication::processEvents();
    return view_.get();
  }

  QObject* find(const char* name) const {
    if (QObject* found = view_->findChild<QObject*>(QString::fromLatin1(name))) return found;
    return findItem(view_.get(), QString::fromLatin1(name));
  }
  // Delegates of a repeater are in the item tree but not among the view's QObject children.
  static QQuickItem* findItem(QQuickItem* item, const QString& name) {
    for (QQuickItem* child : item->childItems()) {
      if (child->objectName() == name) return child;
      if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
  }
  bool shown(const char* name) const {
    QObject* object = find(name);
    return object && object->property("visible").toBool();
  }
  // QTest types whole strings into widgets only; a window takes them a key at a time.
  void type(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(&window_, *c);
  }
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // A click at the middle of the item, as the user's pointer makes it.
  void click(QObject* item) {
    auto* button = qobject_cast<QQuickItem*>(item);
    ASSERT_NE(button, nullptr);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(&window_, Qt::LeftButton, {}, centre.toPoint());
  }
  std::optional<platform::store::WriteBehind> writeBehind(bool writesBehind) {
    if (!writesBehind) return std::nullopt;
    return platform::store::WriteBehind{clock_, std::chrono::hours(1)};
  }

  platform::clock::VirtualClock clock_;
  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_;
  TranscriptionLanguageHint hint_{[] { return std::string("en"); }};
  TextCleanupManager manager_;
  platform::store::KeyValueStore store_;
  CloudSettingsSync sync_;
  std::vector<SyncedSetting> reported_;
  TextCleanupSettingsViewModel page_;
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> view_;
};

TEST_F(TextCleanupSettingsViewQml, TypingInARemappingSavesEveryKeystrokeAndKeepsTheCaret) {
  manager_.addRemapping("", "");
  ASSERT_NE(load(), nullptr);
  auto* field = qobject_cast<QQuickItem*>(find("remappingMatch"));
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus();
  reported_.clear();
  type("Sayla");
  settle();
  EXPECT_EQ(reported_.size(), 5u);
  EXPECT_EQ(manager_.remappings().at(0).match, "Sayla");
  auto* after = qobject_cast<QQuickItem*>(find("remappingMatch"));
  EXPECT_EQ(after, field) << "the row was rebuilt while typing";
  EXPECT_TRUE(after->hasActiveFocus());
  EXPECT_EQ(after->property("text").toString(), "Sayla");
}

TEST_F(TextCleanupSettingsViewQml, ThePageFindsTheWindowsServicesByTheirNames) {
  manager_.addCustomRule(R"(\bokay\b)");
  ASSERT_NE(load(true), nullptr);
  EXPECT_TRUE(shown("customPatternsSection"));
  auto* model =
      qobject_cast<TextCleanupSettingsViewModel*>(view_->property("viewModel").value<QObject*>());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->managerObject(), &manager_);
  EXPECT_EQ(model->cloudSyncObject(), &sync_);
}

TEST_F(TextCleanupSettingsViewQml, CustomPatternsShowOnlyOnceThereIsOne) {
  ASSERT_NE(load(), nullptr);
  EXPECT_FALSE(shown("customPatternsSection"));
  EXPECT_TRUE(shown("addCustomPattern"));
  manager_.addCustomRule(R"(\bokay\b)");
  settle();
  EXPECT_TRUE(shown("customPatternsSection"));
}

// A pattern of the user's own shows how it goes: a "Delete" button on its row, which deletes it
// with one click. The built-in patterns have none.
TEST_F(TextCleanupSettingsViewQml, ACustomPatternIsDeletedWithTheDeleteButtonOnItsRow) {
  manager_.addCustomRule(R"(\bokay\b)");
  ASSERT_NE(load(), nullptr);
  auto* row = qobject_cast<QQuickItem*>(find("customPattern"));
  ASSERT_NE(row, nullptr);
  QQuickItem* button = findItem(row, QStringLiteral("deletePattern"));
  ASSERT_NE(button, nullptr) << "the row shows no way to delete the pattern";
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(
      QQmlProperty(button, QStringLiteral("Accessible.name"), qmlContext(button)).read().toString(),
      QStringLiteral("Delete"));
  auto* defaults = qobject_cast<QQuickItem*>(find("defaultPatternsSection"));
  ASSERT_NE(defaults, nullptr);
  QQuickItem* builtIn = findItem(defaults, QStringLiteral("deletePattern"));
  EXPECT_TRUE(builtIn == nullptr || !builtIn->isVisible()) << "a built-in pattern can be deleted";

  const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
  QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  settle();

  EXPECT_TRUE(manager_.customRules().empty());
  EXPECT_FALSE(shown("customPatternsSection"));
}

TEST_F(TextCleanupSettingsViewQml, ThePatternSheetRefusesABadPatternAndAddsAGoodOneOnReturn) {
  ASSERT_NE(load(), nullptr);
  const std::size_t rulesBefore = manager_.rules().size();
  QMetaObject::invokeMethod(find("addCustomPattern"), "clicked");
  settle();
  ASSERT_TRUE(shown("addPatternSheet"));
  auto* sheet = find("addPatternSheet");
  auto* field = sheet->findChild<QQuickItem*>(QStringLiteral("patternField"));
  auto* add = sheet->findChild<QObject*>(QStringLiteral("addPattern"));
  auto* preview = sheet->findChild<QObject*>(QStringLiteral("previewText"));
  auto* error = sheet->findChild<QObject*>(QStringLiteral("errorSection"));
  ASSERT_TRUE(field && add && preview && error);
  EXPECT_FALSE(add->property("enabled").toBool());
  EXPECT_FALSE(error->property("visible").toBool());

  field->forceActiveFocus();
  type("(");
  settle();
  EXPECT_TRUE(error->property("visible").toBool());
  EXPECT_FALSE(add->property("enabled").toBool());
  QTest::keyClick(&window_, Qt::Key_Return);
  settle();
  EXPECT_EQ(manager_.rules().size(), rulesBefore) << "Return adds only a valid pattern";

  QTest::keyClick(&window_, Qt::Key_Backspace);
  type("so");
  settle();
  EXPECT_FALSE(error->property("visible").toBool());
  EXPECT_TRUE(preview->property("text").toString().startsWith("um,"));
  QTest::keyClick(&window_, Qt::Key_Return);
  settle();
  ASSERT_EQ(manager_.rules().size(), rulesBefore + 1);
  EXPECT_EQ(manager_.rules().back().pattern, "so");
  EXPECT_FALSE(shown("addPatternSheet"));

  QMetaObject::invokeMethod(find("addCustomPattern"), "clicked");
  settle();
  EXPECT_EQ(field->property("text").toString(), "") << "a new presentation starts empty";
  type("uh");
  QTest::keyClick(&window_, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(shown("addPatternSheet"));
  EXPECT_EQ(manager_.rules().size(), rulesBefore + 1) << "Escape adds nothing";
}

// The colour drawn just inside the left end of a button, where its fill shows and its title does
// not.
QColor fillOf(QQuickWindow& window, QQuickItem* button) {
  const QPointF at = button->mapToScene(QPointF(5, button->height() / 2));
  return window.grabWindow().pixelColor(at.toPoint());
}

// Whether two colours are alike within a few steps per channel.
bool alike(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
         std::abs(a.blue() - b.blue()) <= 12;
}

TEST_F(TextCleanupSettingsViewQml, ThePatternSheetsAddButtonIsFilledOnlyWhileItCanBePressed) {
  ASSERT_NE(load(), nullptr);
  QMetaObject::invokeMethod(find("addCustomPattern"), "clicked");
  settle();
  auto* sheet = find("addPatternSheet");
  auto* field = sheet->findChild<QQuickItem*>(QStringLiteral("patternField"));
  auto* add = sheet->findChild<QQuickItem*>(QStringLiteral("addPattern"));
  ASSERT_TRUE(field && add);
  const QColor accent = QColor::fromRgb(0x5552E0);

  const QColor disabled = fillOf(window_, add);
  EXPECT_FALSE(alike(disabled, accent)) << disabled.name().toStdString();
  field->forceActiveFocus();
  type("so");
  settle();
  ASSERT_TRUE(add->property("enabled").toBool());
  const QColor enabled = fillOf(window_, add);
  EXPECT_TRUE(alike(enabled, accent)) << enabled.name().toStdString() << " is not the accent";
}

TEST_F(TextCleanupSettingsViewQml, TheSnippetEditorNeedsATriggerAndEscapeSavesNothing) {
  ASSERT_NE(load(), nullptr);
  QMetaObject::invokeMethod(find("addSnippet"), "clicked");
  settle();
  ASSERT_TRUE(shown("snippetEditor"));
  auto* editor = find("snippetEditor");
  auto* save = editor->findChild<QObject*>(QStringLiteral("saveSnippet"));
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->property("enabled").toBool());
  type("   ");
  settle();
  EXPECT_FALSE(save->property("enabled").toBool());
  type("sig");
  settle();
  EXPECT_TRUE(save->property("enabled").toBool());
  QTest::keyClick(&window_, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(page_.isEditingSnippet());
  EXPECT_TRUE(manager_.snippets().empty());

  QMetaObject::invokeMethod(find("addSnippet"), "clicked");
  settle();
  type(" sig ");
  QTest::keyClick(&window_, Qt::Key_Return);
  settle();
  ASSERT_EQ(manager_.snippets().size(), 1u);
  EXPECT_EQ(manager_.snippets()[0].trigger, " sig ");
  EXPECT_FALSE(shown("snippetEditor"));
}

// A sheet's Save is the user saying "keep this": it is on disk, in the settings file and in the
// sync folder, as the sheet closes, whatever ends the application a moment later.
class TextCleanupSheetSaveQml : public TextCleanupSettingsViewQml {
 protected:
  // The sync hears the manager's saves, as in the application.
  TextCleanupSheetSaveQml() : TextCleanupSettingsViewQml(true) { sync_.start(); }
};

TEST_F(TextCleanupSheetSaveQml, ASheetsSaveIsWrittenToTheSettingsAndTheSyncFolderAtOnce) {
  struct Sheet {
    const char* name;
    const char* opener;
    const char* sheet;
    const char* save;
    SyncedSetting setting;
    // The saved item's text, in the settings file as another launch reads it.
    std::function<std::vector<std::string>(const TextCleanupManager&)> saved;
  };
  const std::vector<Sheet> sheets = {
      {"snippet editor", "addSnippet", "snippetEditor", "saveSnippet", SyncedSetting::snippets,
       [](const TextCleanupManager& manager) {
         std::vector<std::string> triggers;
         for (const Snippet& snippet : manager.snippets()) triggers.push_back(snippet.trigger);
         return triggers;
       }},
      {"pattern sheet", "addCustomPattern", "addPatternSheet", "addPattern",
       SyncedSetting::customRules,
       [](const TextCleanupManager& manager) {
         std::vector<std::string> patterns;
         for (const TextCleanupRule& rule : manager.customRules()) patterns.push_back(rule.pattern);
         return patterns;
       }},
  };
  ASSERT_NE(load(), nullptr);
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.name);
    QMetaObject::invokeMethod(find(sheet.opener), "clicked");
    settle();
    ASSERT_TRUE(shown(sheet.sheet));
    type("sig");
    settle();
    click(find(sheet.sheet)->findChild<QObject*>(QString::fromLatin1(sheet.save)));
    settle();
    ASSERT_FALSE(shown(sheet.sheet)) << "the sheet did not save";

    platform::store::UserDefaults reread(folder_ / "defaults.json");
    EXPECT_EQ(sheet.saved(TextCleanupManager(reread, hint_)), std::vector<std::string>{"sig"});
    const auto document = platform::store::KeyValueStore(folder_ / "shared")
                              .data(std::string(storeKey(sheet.setting)));
    const std::vector<std::uint8_t> shared = document.value_or(std::vector<std::uint8_t>{});
    EXPECT_NE(std::string(shared.begin(), shared.end()).find("sig"), std::string::npos)
        << "not in the sync folder";
  }
}

TEST_F(TextCleanupSettingsViewQml, TheSyncFolderIsShownAndAnotherIsChosenThroughADialog) {
  ASSERT_NE(load(), nullptr);
  ASSERT_TRUE(shown("syncFolder"));
  EXPECT_EQ(find("syncFolder")->property("text").toString(),
            QString::fromStdString((folder_ / "shared").string()));
  ASSERT_TRUE(shown("chooseSyncFolder"));

  QMetaObject::invokeMethod(find("chooseSyncFolder"), "clicked");
  QFileDialog* dialog = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QStringLiteral("chooseFolderDialog") && window->isVisible()) {
      dialog = qobject_cast<QFileDialog*>(window);
    }
  }
  ASSERT_NE(dialog, nullptr) << "no folder dialog opened";
  const std::filesystem::path chosen = folder_ / "Sync";
  std::filesystem::create_directory(chosen);
  dialog->setDirectory(QString::fromStdString(folder_.path().string()));
  dialog->selectFile(QStringLiteral("Sync"));
  QMetaObject::invokeMethod(dialog, "accept");
  settle();
  EXPECT_EQ(store_.folder(), chosen);
  EXPECT_EQ(find("syncFolder")->property("text").toString(),
            QString::fromStdString(chosen.string()));
}

}  // namespace text_cleanup_settings_view_qml_test
}  // namespace sayl
