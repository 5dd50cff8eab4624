#include "app/ui/main/text_file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

// Puts a stand-in opener first on the search path, so that the desktop's opener is never asked.
class EmailTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder_.path().string() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    for (QWidget* window : QApplication::topLevelWidgets()) window->deleteLater();
  }

  void standInOpener(const std::string& body) {
    const auto opener = folder_ / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  }
  std::filesystem::path openedFile() const { return folder_ / "opened"; }

  static QMessageBox* problemMessage() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == QStringLiteral("problemMessage")) {
        return qobject_cast<QMessageBox*>(window);
      }
    }
    return nullptr;
  }

  platform::testing::TemporaryFolder folder_;

 private:
  std::string savedPath_;
};

TEST_F(EmailTextTest, TheMailApplicationGetsTheTextAsTheBodyOfANewMail) {
  standInOpener("printf '%s' \"$1\" > '" + openedFile().string() + "'");
  emailText(QStringLiteral("Lunch at 1 & bring the notes"));
  ASSERT_TRUE(platform::testing::waitUntil([&] { return std::filesystem::exists(openedFile()); },
                                           "the opener to be asked"));
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] {
        std::ifstream in(openedFile());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str() == "mailto:?body=Lunch%20at%201%20%26%20bring%20the%20notes";
      },
      "the whole mail address to be written"));
}

// xdg-open exits non-zero when no application handles mailto: the user hears why nothing opened.
TEST_F(EmailTextTest, WithoutAMailApplicationTheUserIsToldWhatToDoInstead) {
  standInOpener("exit 3");
  emailText(QStringLiteral("Hello"));
  ASSERT_TRUE(platform::testing::waitUntil([] { return problemMessage() != nullptr; },
                                           "the message that no mail application is set up"));
  EXPECT_EQ(problemMessage()->windowTitle(), QStringLiteral("No Email Application"));
  EXPECT_THAT(problemMessage()->text().toStdString(),
              ::testing::HasSubstr("Copy the transcript and paste it into a message instead."));
}

// The home folder and the configuration folder point into a fresh folder while a test runs, and
// the working folder is yet another folder in it, which no dialog is to open in.
class SaveTextFileDialogTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home() / "working");
    savedSettingsFolder_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    environment_.set("HOME", home().string());
    environment_.set("XDG_CONFIG_HOME", (home() / ".config").string());
    // Qt reads the settings folder from the environment once per process, so the dialog would
    // otherwise keep writing its settings into the first test's folder, making it anew.
    setSettingsFolder(QString::fromStdString((home() / ".config").string()));
    savedWorkingFolder_ = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString((home() / "working").string()));
  }
  void TearDown() override {
    QDir::setCurrent(savedWorkingFolder_);
    for (QWidget* window : QApplication::topLevelWidgets()) window->deleteLater();
    // Gone before the next test looks for its own dialog, and its settings written while this
    // test's folder is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setSettingsFolder(savedSettingsFolder_);
  }

  static void setSettingsFolder(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
  }

  std::filesystem::path home() const { return folder_.path(); }

  static QFileDialog* saveDialog() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == QStringLiteral("saveTextFileDialog") && window->isVisible()) {
        return qobject_cast<QFileDialog*>(window);
      }
    }
    return nullptr;
  }

 private:
  platform::testing::TemporaryFolder folder_;
  platform::testing::ScopedEnvironment environment_;
  QString savedSettingsFolder_;
  QString savedWorkingFolder_;
};

// With a documents folder the dialog opens there; without one, in the home folder. Either way it
// belongs to the window that asked, so the window manager keeps it above that window.
TEST_P(SaveTextFileDialogTest, OpensInTheDocumentsOrHomeFolderAboveTheWindowThatAsked) {
  const bool hasDocuments = GetParam();
  if (hasDocuments) std::filesystem::create_directories(home() / "Documents");
  QWindow asking;
  asking.show();

  chooseTextFile(&asking, QStringLiteral("Note.txt"), [](const QUrl&) {});

  QFileDialog* dialog = saveDialog();
  ASSERT_NE(dialog, nullptr);
  const std::filesystem::path expected = hasDocuments ? home() / "Documents" : home();
  EXPECT_EQ(dialog->directory().canonicalPath().toStdString(),
            QDir(QString::fromStdString(expected.string())).canonicalPath().toStdString());
  ASSERT_NE(dialog->windowHandle(), nullptr);
  EXPECT_EQ(dialog->windowHandle()->transientParent(), &asking);
  dialog->reject();
}

INSTANTIATE_TEST_SUITE_P(Folders, SaveTextFileDialogTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "WithDocumentsFolder" : "WithoutDocumentsFolder");
});

}  // namespace
}  // namespace sayl
