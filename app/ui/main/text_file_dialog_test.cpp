#include "app/ui/main/text_file_dialog.h"

#include <QApplication>
#include <QMessageBox>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace sayl
