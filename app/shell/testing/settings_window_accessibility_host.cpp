// The settings window in a process of its own, for a test that reads its accessible objects over
// the accessibility bus. The first argument names a descriptor to report on, the second the tab
// to show; once the window is on screen it reports "ready".
#include <QApplication>

#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>

#include "app/shell/testing/settings_window_stage.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int reportFd = -1;
  const std::string_view fdText(argv[1]);
  std::from_chars(fdText.data(), fdText.data() + fdText.size(), reportFd);
  QApplication application(argc, argv);
  sayl::testing::SettingsWindowStage stage;
  if (stage.show(argv[2]) == nullptr) return 1;
  const std::string line = "ready\n";
  [[maybe_unused]] const auto written = write(reportFd, line.data(), line.size());
  return application.exec();
}
