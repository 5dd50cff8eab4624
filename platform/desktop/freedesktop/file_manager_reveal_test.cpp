#include "platform/desktop/freedesktop/file_manager_reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/desktop/testing/private_session_bus.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

namespace platform::desktop {
namespace {

const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// Stands in for a file manager on the private bus and records what it was asked to show.
class StandInFileManager : public QDBusVirtualObject {
 public:
  explicit StandInFileManager(QDBusConnection connection) : connection_(std::move(connection)) {
    connection_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    connection_.registerVirtualObject(kFileManagerPath, this, QDBusConnection::SingleNode);
  }
  ~StandInFileManager() override { connection_.unregisterObject(kFileManagerPath); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QStringLiteral("org.freedesktop.FileManager1") ||
        message.member() != QStringLiteral("ShowItems")) {
      return false;
    }
    shownItems = message.arguments().value(0).toStringList();
    startupId = message.arguments().value(1).toString();
    connection.send(message.createReply());
    return true;
  }
  QString introspect(const QString&) const override { return {}; }

  std::optional<QStringList> shownItems;
  QString startupId;

 private:
  QDBusConnection connection_;
};

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class FileManagerRevealTest : public ::testing::Test {
 protected:
  FileManagerRevealTest()
      : fileManagerBus_(QDBusConnection::connectToBus(QString::fromStdString(bus_.address()),
                                                      QStringLiteral("file-manager"))),
        clientBus_(QDBusConnection::connectToBus(QString::fromStdString(bus_.address()),
                                                 QStringLiteral("client"))) {}
  ~FileManagerRevealTest() override {
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }

  // Stands in for xdg-open: writes the folder it was given into a file.
  std::vector<std::string> recordingOpenCommand() const {
    return {"sh", "-c", "printf '%s' \"$0\" > '" + openedFolderFile().string() + "'"};
  }
  std::filesystem::path openedFolderFile() const { return scratch_.path() / "opened"; }

  testing::PrivateSessionBus bus_;
  QDBusConnection fileManagerBus_;
  QDBusConnection clientBus_;
  platform::testing::TemporaryFolder scratch_;
};

TEST_F(FileManagerRevealTest, AFileManagerOnTheBusShowsTheFileSelected) {
  StandInFileManager fileManager(fileManagerBus_);
  FileManagerReveal reveal(clientBus_, recordingOpenCommand());

  reveal.reveal("/home/ann/Recordings/take one#2.wav");

  ASSERT_TRUE(platform::testing::waitUntil([&] { return fileManager.shownItems.has_value(); }));
  EXPECT_EQ(*fileManager.shownItems,
            QStringList{QStringLiteral("file:///home/ann/Recordings/take%20one%232.wav")});
  EXPECT_EQ(fileManager.startupId, QString());
  // Give a wrongly started fallback its chance to show up.
  platform::testing::letEventsRunFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(openedFolderFile()));
}

TEST_F(FileManagerRevealTest, WithoutAFileManagerTheFolderIsOpened) {
  struct Case {
    const char* name;
    bool connected;
  };
  for (const Case& c : {Case{"no file manager on the bus", true}, Case{"no bus", false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(openedFolderFile());
    const QDBusConnection bus =
        c.connected ? clientBus_ : QDBusConnection(QStringLiteral("never-connected"));
    FileManagerReveal reveal(bus, recordingOpenCommand());

    reveal.reveal("/home/ann/Recordings/take.wav");

    ASSERT_TRUE(platform::testing::waitUntil(
        [&] { return fileText(openedFolderFile()) == "/home/ann/Recordings"; }));
  }
}

// Neither a file manager on the bus nor an opener that can show the folder: the caller hears of it,
// whether the opener is missing or reports failure.
TEST_F(FileManagerRevealTest, NothingThatCanShowTheFileIsReported) {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"false"}, std::vector<std::string>{"/nonexistent/opener"}}) {
    SCOPED_TRACE(command.front());
    FileManagerReveal reveal(clientBus_, command);
    int failures = 0;
    reveal.reveal("/home/ann/Recordings/take.wav", [&failures] { ++failures; });
    EXPECT_TRUE(platform::testing::waitUntil([&] { return failures > 0; }));
  }
}

}  // namespace
}  // namespace platform::desktop
