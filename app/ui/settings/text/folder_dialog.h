#pragma once

#include <QString>

#include <functional>

namespace sayl {

// Asks for a folder, opening at `start`. It does not block, and it is gone once answered, so
// nothing hidden stays behind among the windows. `chosen` runs with the folder's absolute path
// after the user accepted; nothing runs on Cancel.
void chooseFolder(const QString& title, const QString& start,
                  std::function<void(const QString&)> chosen);

}  // namespace sayl
