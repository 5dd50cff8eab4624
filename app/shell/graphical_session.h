#pragma once

#include <memory>

class QApplication;

namespace sayl {

// The application on the session's display. Where there is no display, or the one named cannot
// be opened, it says so on standard error and ends the process with kNoDisplayStatus: Qt itself
// would abort there, as if the program had crashed. Where the user named Qt's platform plugin
// (QT_QPA_PLATFORM, unless `platformChosenForTheSession` says the application set it), the
// words name the plugin that failed.
std::unique_ptr<QApplication> makeApplicationOnDisplay(int& argc, char** argv,
                                                       bool platformChosenForTheSession);

inline constexpr int kNoDisplayStatus = 1;

}  // namespace sayl
