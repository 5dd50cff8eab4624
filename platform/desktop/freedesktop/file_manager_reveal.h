#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDBusConnection;

namespace platform::desktop {

// Shows a file in the user's file manager with the file selected, through the
// org.freedesktop.FileManager1 service; where no file manager answers on the bus, opens the
// file's folder with `openCommand` (xdg-open: the folder opens, nothing is selected).
// Never blocks: the bus call is answered later, and the fallback starts then.
class FileManagerReveal {
 public:
  FileManagerReveal(const QDBusConnection& bus,
                    std::vector<std::string> openCommand = {"xdg-open"});
  // On the session bus, with xdg-open.
  static std::unique_ptr<FileManagerReveal> onSessionBus();
  ~FileManagerReveal();
  FileManagerReveal(const FileManagerReveal&) = delete;
  FileManagerReveal& operator=(const FileManagerReveal&) = delete;

  // `path` is an absolute file path. `failed` runs when neither a file manager on the bus nor
  // the command could show it.
  void reveal(const std::string& path, std::function<void()> failed = {});

 private:
  std::unique_ptr<QDBusConnection> bus_;
  std::vector<std::string> openCommand_;
};

}  // namespace platform::desktop
