#include "platform/audio/testing/pulse_test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pulse/volume.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/files/file_descriptor.h"
#include "platform/files/read_file.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/helper_process.h"

namespace platform::audio::testing {
namespace {

using platform::testing::startHelper;

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

struct Result {
  int status = -1;
  std::string output;
};

// Runs a program (searched on PATH) without a shell, collecting its standard output; its errors
// go to the server's log.
Result spawn(const std::vector<std::string>& command, std::vector<std::string> environment,
             int log) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  files::FileDescriptor readEnd(pipeEnds[0]);
  pid_t child = -1;
  {
    const files::FileDescriptor writeEnd(pipeEnds[1]);
    child = startHelper({.arguments = command,
                         .environment = std::move(environment),
                         .output = log,
                         .report = writeEnd.get(),
                         .reportAt = STDOUT_FILENO});
  }
  Result result;
  char chunk[512];
  ssize_t got;
  while ((got = ::read(readEnd.get(), chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) result.output.append(chunk, static_cast<std::size_t>(got));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::filesystem::path makePrivateFolder() {
  // The socket path must stay short (108 bytes), so a long TMPDIR gives way to /tmp.
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (base.string().size() > 60) base = "/tmp";
  std::string pattern = (base / "sayl-pulse-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  ::chmod(pattern.c_str(), 0700);
  return pattern;
}

// A socket the daemon tells it is ready on, as it tells a service manager (NOTIFY_SOCKET).
int readinessSocket(const std::filesystem::path& path) {
  files::FileDescriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  if (socket.get() < 0 || name.size() >= sizeof address.sun_path) {
    throw std::runtime_error("no socket for the sound server's readiness");
  }
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind the sound server's readiness socket");
  }
  return socket.release();
}

// Waits for "READY=1" on `socket`, or for the daemon `pid` to end first; false for the latter
// and at the event limit.
bool readyOrGone(int socket, pid_t pid) {
  const files::FileDescriptor exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  const auto giveUp = std::chrono::steady_clock::now() + platform::testing::eventLimit();
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waits[2] = {{socket, POLLIN, 0}, {exited.get(), POLLIN, 0}};
    if (::poll(waits, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    if (waits[1].revents != 0) return false;
    if (waits[0].revents == 0) continue;
    char message[256];
    const ssize_t got = ::recv(socket, message, sizeof message, 0);
    if (got > 0 && std::string_view(message, static_cast<std::size_t>(got)).find("READY=1") !=
                       std::string_view::npos) {
      return true;
    }
  }
}

}  // namespace

bool PulseTestServer::available() { return onPath("pulseaudio"); }

PulseTestServer::PulseTestServer()
    : runtimeDirectory_(makePrivateFolder()),
      address_("unix:" + (runtimeDirectory_ / "pulse" / "native").string()),
      log_(::open((runtimeDirectory_ / "pulse.log").c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
  const auto giveUp = [this](const std::string& why) {
    const std::string text = files::readWholeFile(runtimeDirectory_ / "pulse.log").value_or("");
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDirectory_, ignored);
    throw std::runtime_error(why + text);
  };
  {
    std::ofstream script(runtimeDirectory_ / "test.pa");
    script << "load-module module-native-protocol-unix auth-anonymous=1\n"
           << "load-module module-null-sink sink_name=" << sinkName
           << " rate=48000 channels=2 sink_properties=device.description=TestSink\n"
           << "set-default-sink " << sinkName << "\n";
  }
  const std::filesystem::path notify = runtimeDirectory_ / "ready";
  const files::FileDescriptor readiness(readinessSocket(notify));
  const char* path = std::getenv("PATH");
  // In the foreground, as the test's own child, so that it ends with the test. Nothing of the
  // test's session reaches it: with a display and no session bus it would start a bus of its own
  // for the display, which nothing would stop.
  try {
    pid_ = startHelper(
        {.arguments = {"pulseaudio", "-n", "-F", (runtimeDirectory_ / "test.pa").string(),
                       "--exit-idle-time=-1", "--daemonize=no", "--use-pid-file=no",
                       "--realtime=no", "--high-priority=no", "--log-target=stderr"},
         .environment = {std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"),
                         "XDG_RUNTIME_DIR=" + runtimeDirectory_.string(),
                         "HOME=" + runtimeDirectory_.string(),
                         "XDG_CONFIG_HOME=" + (runtimeDirectory_ / "config").string(),
                         "NOTIFY_SOCKET=" + notify.string()},
         .output = log_.get()});
  } catch (const std::runtime_error& error) {
    giveUp(std::string(error.what()) + "\n");
  }
  if (!readyOrGone(readiness.get(), pid_)) {
    platform::testing::endHelper(pid_);
    giveUp("pulseaudio did not start: ");
  }
}

PulseTestServer::~PulseTestServer() {
  if (exported_) ::unsetenv("PULSE_SERVER");
  for (const pid_t stream : sinkStreams_) platform::testing::endHelper(stream);
  platform::testing::endHelper(pid_, std::chrono::seconds(5));
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDirectory_, ignored);
}

void PulseTestServer::exportAddress() {
  ::setenv("PULSE_SERVER", address_.c_str(), 1);
  exported_ = true;
}

std::vector<std::string> PulseTestServer::clientEnvironment() const {
  return platform::testing::environmentWith({{"PULSE_SERVER", address_}});
}

int PulseTestServer::run(const std::vector<std::string>& command) const {
  return spawn(command, clientEnvironment(), log_.get()).status;
}

std::uint32_t PulseTestServer::loadModule(const std::string& name,
                                          const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"pactl", "load-module", name};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const Result result = spawn(command, clientEnvironment(), log_.get());
  if (result.status != 0) throw std::runtime_error("pactl could not load " + name);
  return static_cast<std::uint32_t>(std::stoul(result.output));
}

void PulseTestServer::unloadModule(std::uint32_t index) {
  if (run({"pactl", "unload-module", std::to_string(index)}) != 0) {
    throw std::runtime_error("pactl could not unload module " + std::to_string(index));
  }
}

std::uint32_t PulseTestServer::loadMicrophone(const std::string& sink, const std::string& source,
                                              double roomNoise) {
  // A client stream rather than a source of silence, so no extra input shows among the devices.
  std::vector<std::string> stream = {
      "pacat",          "--playback",   "--raw",        "--device=" + sink,
      "--format=s16le", "--rate=16000", "--channels=1", "--latency-msec=20"};
  if (roomNoise > 0) {
    // Random samples span the whole range; the server's software volume is cubic.
    const double volume = std::cbrt(std::min(roomNoise, 1.0)) * PA_VOLUME_NORM;
    stream.push_back("--volume=" + std::to_string(static_cast<long>(std::lround(volume))));
    stream.push_back("/dev/urandom");
  } else {
    stream.push_back("/dev/zero");
  }
  sinkStreams_.push_back(startHelper(
      {.arguments = std::move(stream), .environment = clientEnvironment(), .output = log_.get()}));
  return loadModule("module-remap-source",
                    {"master=" + sink + ".monitor", "source_name=" + source});
}

void PulseTestServer::setDefaultSource(const std::string& name) {
  if (run({"pactl", "set-default-source", name}) != 0) {
    throw std::runtime_error("pactl could not set the default source " + name);
  }
}

void PulseTestServer::setDefaultSink(const std::string& name) {
  if (run({"pactl", "set-default-sink", name}) != 0) {
    throw std::runtime_error("pactl could not set the default sink " + name);
  }
}

void PulseTestServer::playFile(const std::filesystem::path& file, const std::string& sink) {
  if (run({"paplay", "--device=" + sink, file.string()}) != 0) {
    throw std::runtime_error("paplay could not play " + file.string());
  }
}

}  // namespace platform::audio::testing
