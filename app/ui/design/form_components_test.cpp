// The design's pieces in QML, offscreen: the grouped form's and the dialog's.
#include <QQmlEngine>
#include <QtQuickTest>

#include "app/ui/ui_types.h"

namespace sayl::form_components_test {

class Setup final : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void qmlEngineAvailable(QQmlEngine*) { registerUiTypes(); }
};

}  // namespace sayl::form_components_test

QUICK_TEST_MAIN_WITH_SETUP(form_components, sayl::form_components_test::Setup)

#include "form_components_test.moc"
