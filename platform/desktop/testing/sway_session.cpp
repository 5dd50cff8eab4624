#include "platform/desktop/testing/sway_session.h"

// Before any X11 header, whose macros break the Qt headers it brings.
#include "platform/testing/wait_until.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/desktop/testing/child_process.h"
#include "platform/json/json.h"

namespace platform::desktop::testing {
namespace {

namespace fs = std::filesystem;

// What a command prints, or none when it fails.
std::optional<std::string> output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  std::array<char, 4096> chunk{};
  while (const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
    text.append(chunk.data(), count);
  }
  return pclose(pipe) == 0 ? std::optional<std::string>(text) : std::nullopt;
}

std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char character : text) {
    if (character == '\'') {
      result += "'\\''";
    } else {
      result += character;
    }
  }
  return result + "'";
}

// XWayland and the compositor hand their clients buffers in POSIX shared memory. Where /dev/shm
// is not open to every user (a chroot or container that left it unmounted), XWayland dies at its
// first window and comes back without the test's user let in, so every test would wait on
// windows that never appear: say so before starting.
std::optional<std::string> sharedMemoryProblem(bool forAnotherUser) {
  struct stat folder {};
  if (::stat("/dev/shm", &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    return std::string("there is no /dev/shm folder for the compositor's shared memory");
  }
  const bool writable =
      forAnotherUser ? (folder.st_mode & S_IWOTH) != 0 : ::access("/dev/shm", W_OK | X_OK) == 0;
  if (writable) return std::nullopt;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(folder.st_mode & 07777));
  return "/dev/shm (mode " + std::string(mode) +
         ") is not open to the compositor's user; mount a tmpfs there with mode 1777";
}

// The focused node of sway's tree, walked with a bound on its depth.
std::string focusedIn(const json::JsonValue& node, std::size_t depth) {
  if (depth > json::JsonDocument::kMaxDepth) return {};
  if (node["focused"].asBool().value_or(false)) {
    if (const auto id = node["app_id"].asString()) return *id;
    return node["window_properties"]["class"].asString().value_or("");
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const json::JsonValue& child : node[children].elements()) {
      std::string found = focusedIn(child, depth + 1);
      if (!found.empty()) return found;
    }
  }
  return {};
}

}  // namespace

bool SwaySession::available() {
  return onSearchPath("sway") && onSearchPath("Xwayland") && onSearchPath("swaymsg") &&
         (geteuid() != 0 || onSearchPath("xhost"));
}

SwaySession::SwaySession() {
  if (const std::optional<std::string> problem = sharedMemoryProblem(geteuid() == 0)) {
    throw std::runtime_error("sway cannot serve windows here: " + *problem);
  }
  const fs::path config = folder_.path() / "config";

  const bool asRoot = geteuid() == 0;
  // XWayland lets in only its own user; the test's user is let in once it has started.
  const std::string letIn = asRoot ? "xhost +si:localuser:root >/dev/null 2>&1 && " : std::string();
  std::ofstream(config) << "xwayland enable\n"
                        << "exec sh -c '" << letIn << "echo \"$WAYLAND_DISPLAY $DISPLAY\" >&3'\n";

  std::vector<std::string> arguments;
  if (asRoot) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) throw std::runtime_error("no user \"nobody\" to run sway as");
    // What is in the folder is sway's; the folder stays the test's, for the sweep that removes
    // it after a test that could not, and lets sway through.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_.path())) {
      if (lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        throw std::runtime_error("cannot give sway's folder to \"nobody\"");
      }
    }
    fs::permissions(folder_.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // The change of user clears the parent-death signal: set it again, so sway goes with a test
    // that crashes.
    arguments = {"setpriv",
                 "--reuid=" + std::to_string(nobody->pw_uid),
                 "--regid=" + std::to_string(nobody->pw_gid),
                 "--clear-groups",
                 "--pdeathsig=TERM",
                 "--"};
  }
  for (const std::string& argument :
       {std::string("env"), std::string("-i"), "HOME=" + folder_.home().string(),
        "XDG_RUNTIME_DIR=" + folder_.runtime().string(), std::string("PATH=/usr/bin:/bin"),
        std::string("TMPDIR=/tmp"), std::string("WLR_BACKENDS=headless"),
        std::string("WLR_LIBINPUT_NO_DEVICES=1"), std::string("WLR_RENDERER=pixman"),
        std::string("sway"), std::string("-c"), config.string()}) {
    arguments.push_back(argument);
  }
  process_ = std::make_unique<ChildProcess>(std::move(arguments), 3);
  const std::optional<std::string> line = process_->readLine();
  const auto space = line ? line->find(' ') : std::string::npos;
  if (space == std::string::npos || space == 0 || space + 1 >= line->size()) {
    throw std::runtime_error("sway did not start");
  }
  waylandDisplay_ = line->substr(0, space);
  xDisplay_ = line->substr(space + 1);
  // The tests' X clients run as this process's user, which XWayland must let in.
  xcb_connection_t* connection = xcb_connect(xDisplay_.c_str(), nullptr);
  const bool refused = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (refused) {
    throw std::runtime_error("XWayland at " + xDisplay_ + " refuses this process's user");
  }
}

SwaySession::~SwaySession() = default;

bool SwaySession::command(const std::string& command) const {
  return output("SWAYSOCK=\"$(ls " + quoted(folder_.runtime().string()) +
                "/sway-ipc.*.sock)\" swaymsg " + quoted(command) + " >/dev/null 2>&1")
      .has_value();
}

std::string SwaySession::focusedWindow() const {
  const std::optional<std::string> tree =
      output("SWAYSOCK=\"$(ls " + quoted(folder_.runtime().string()) +
             "/sway-ipc.*.sock)\" swaymsg -r -t get_tree");
  if (!tree) return {};
  try {
    const json::JsonDocument document = json::JsonDocument::parse(*tree);
    return focusedIn(document.root(), 0);
  } catch (const json::JsonError&) {
    return {};
  }
}

namespace {

// What wl-paste with `options` prints, read on another thread while this one serves the events.
std::optional<std::string> pasted(const std::string& options) {
  auto read = std::async(std::launch::async,
                         [options] { return output("wl-paste -n " + options + " 2>/dev/null"); });
  if (!platform::testing::waitForFuture(read, "wl-paste")) {
    return std::nullopt;
  }
  return read.get();
}

}  // namespace

std::optional<std::string> SwaySession::clipboardText() const { return pasted(""); }

std::optional<std::string> SwaySession::primarySelectionText() const { return pasted("--primary"); }

}  // namespace platform::desktop::testing
