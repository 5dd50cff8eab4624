// The design's pieces in QML, offscreen: the grouped form's and the dialog's.
#include <QQmlEngine>
#include <QtQuickTest>

#include "app/ui/ui_types.h"
#include "platform/testing/test_program_folders.h"

namespace sayl::form_components_test {

class Setup final : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void qmlEngineAvailable(QQmlEngine*) { registerUiTypes(); }

 private:
  // Made before the test's application, which would otherwise leave a runtime folder behind.
  const platform::testing::TestProgramFolders folders_;
};

}  // namespace sayl::form_components_test

QUICK_TEST_MAIN_WITH_SETUP(form_components, sayl::form_components_test::Setup)

#include "form_components_test.moc"
