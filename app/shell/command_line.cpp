#include "app/shell/command_line.h"

#include <string_view>

namespace sayl {

CommandLine parseCommandLine(std::span<const char* const> arguments) {
  bool help = false;
  bool version = false;
  for (const std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument.starts_with('-')) {
      return {CommandLine::Action::refuse, "unknown option \"" + std::string(argument) + "\""};
    } else {
      // Nothing is opened by name: a launcher that hands over files is not meant for Sayl.
      return {CommandLine::Action::refuse, "unexpected argument \"" + std::string(argument) + "\""};
    }
  }
  if (help) return {CommandLine::Action::printUsage, {}};
  if (version) return {CommandLine::Action::printVersion, {}};
  return {};
}

std::string usageText() {
  return R"(Usage: sayl [--help | --version]

On-device dictation: hold the hot key, speak, release, and the words are pasted where you were
typing. Without options Sayl starts in the graphical session (DISPLAY or WAYLAND_DISPLAY), or
brings the running one forward.

Options:
  -h, --help    print this help and exit
  --version     print the version and exit

Environment:
  REGISTRY_URL               the model hub's base address, for a mirror or a local copy
  MODEL_REGISTRY_URL         the same, used only when REGISTRY_URL is not set
  HF_TOKEN                   a hub access token (also HUGGING_FACE_HUB_TOKEN or
                             HUGGINGFACEHUB_API_TOKEN)
  https_proxy, http_proxy    a proxy for model downloads, as http://host:port
  no_proxy                   hosts reached without the proxy (else NO_PROXY)
  SAYL_LOG_STDERR            1 mirrors the log to standard error, 0 never (by default only
                             when standard error is a terminal)
  SAYL_LOG_LEVEL             the lowest level logged: debug, info (the default), notice, error
                             or fault
  SAYL_LOG_PRIVATE           1 writes values marked private, such as transcripts, into the log
  SAYL_FORCE_REDUCE_MOTION   1 keeps animations down, whatever the desktop asks
  XDG_CONFIG_HOME            where the settings live (default ~/.config)
  XDG_DATA_HOME              where the history and the models live (default ~/.local/share)
  XDG_RUNTIME_DIR            where the running instance's lock and the recordings live, in
                             its folder "sayl", when it is the user's own and nobody else may
                             write in it
  TMPDIR                     the temporary folder (default /tmp), for working files and, where
                             XDG_RUNTIME_DIR cannot be used, the lock and the recordings (in
                             "sayl-<uid>")
  XDG_CACHE_HOME             where caches live (default ~/.cache), and the lock and the
                             recordings (in "sayl/tmp") where neither folder above can be used
  DISPLAY                    the X display the windows open on
  WAYLAND_DISPLAY            the Wayland compositor's socket: set, the session is a Wayland one,
                             which chooses how keys are heard and typed
  XDG_SESSION_TYPE           "wayland" marks a Wayland session too
  QT_QPA_PLATFORM            the Qt platform plugin of the windows (by default xcb in a Wayland
                             session with XWayland, else Qt's own choice)
)";
}

}  // namespace sayl
