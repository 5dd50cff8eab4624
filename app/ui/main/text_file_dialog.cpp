#include "app/ui/main/text_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWindow>

#include <utility>

#include "platform/desktop/freedesktop/desktop_opener.h"

namespace sayl {

namespace {

// Where a save dialog starts: the user's documents folder, or the home folder while there is no
// documents folder.
QString saveDialogFolder() {
  // The toolkit names a documents folder whether or not it was ever made; a dialog asked to
  // open in a folder that is not there opens in the process's working folder instead.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace

void chooseTextFile(QWindow* parent, const QString& suggestedName,
                    std::function<void(const QUrl&)> chosen) {
  auto* dialog = new QFileDialog(nullptr, QStringLiteral("Save as Text File"),
                                 saveDialogFolder() + QLatin1Char('/') + suggestedName,
                                 QStringLiteral("Text files (*.txt)"));
  dialog->setObjectName(QStringLiteral("saveTextFileDialog"));
  if (parent) {
    // The window manager keeps a dialog above the window it belongs to, also when that window
    // is raised (a second launch raises the main window).
    dialog->winId();
    dialog->windowHandle()->setTransientParent(parent);
  }
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setDefaultSuffix(QStringLiteral("txt"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [chosen = std::move(chosen)](const QString& file) {
                     if (!file.isEmpty()) chosen(QUrl::fromLocalFile(file));
                   });
  // Accepted or cancelled, the dialog goes: a hidden one would stay among the windows.
  QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  dialog->open();
}

void emailText(const QString& text) {
  const QByteArray address = QByteArrayLiteral("mailto:?body=") + QUrl::toPercentEncoding(text);
  platform::desktop::openWithDesktop(address.toStdString(), [] {
    showProblem(QStringLiteral("No Email Application"),
                QStringLiteral("No email application is set up on this computer. Copy the "
                               "transcript and paste it into a message instead."));
  });
}

void showProblem(const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
  box->setObjectName(QStringLiteral("problemMessage"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
  box->open();
}

}  // namespace sayl
