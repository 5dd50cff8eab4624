// The settings window and its pages in QML, offscreen.
#include <QQmlEngine>
#include <QtQuickTest>

#include "app/ui/ui_types.h"
#include "platform/testing/test_program_folders.h"

namespace sayl::settings_pages_qml_test {

class Setup final : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void qmlEngineAvailable(QQmlEngine*) { registerUiTypes(); }

 private:
  // Made before the test's application, which would otherwise leave a runtime folder behind.
  const platform::testing::TestProgramFolders folders_;
};

}  // namespace sayl::settings_pages_qml_test

QUICK_TEST_MAIN_WITH_SETUP(settings_pages, sayl::settings_pages_qml_test::Setup)

#include "settings_pages_qml_test.moc"
