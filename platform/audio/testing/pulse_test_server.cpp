#include "platform/audio/testing/pulse_test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/files/read_file.h"

extern char** environ;

namespace platform::audio::testing {
namespace {

using namespace std::chrono_literals;

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The process environment with `overrides` set, as storage plus the pointer array exec wants.
struct Environment {
  std::vector<std::string> entries;
  std::vector<char*> pointers;

  explicit Environment(const std::map<std::string, std::string>& overrides) {
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      const std::string key = text.substr(0, text.find('='));
      if (!overrides.contains(key)) entries.push_back(text);
    }
    for (const auto& [key, value] : overrides) entries.push_back(key + "=" + value);
    for (auto& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
  }
};

struct Result {
  int status = -1;
  std::string output;
};

// Runs a program (searched on PATH) without a shell, collecting its standard output.
Result spawn(const std::vector<std::string>& command, const Environment& environment) {
  if (command.empty()) throw std::invalid_argument("empty command");
  std::vector<char*> argv;
  std::vector<std::string> storage = command;
  for (auto& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  pid_t child = -1;
  const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(),
                                 const_cast<char**>(environment.pointers.data()));
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  Result result;
  if (error != 0) {
    ::close(pipeEnds[0]);
    throw std::runtime_error("Could not run " + command[0] + ": " + std::strerror(error));
  }
  char chunk[512];
  ssize_t got;
  while ((got = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) result.output.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  // A daemon reparented to us (as a subreaper or init) lingers as a zombie after it exits.
  const std::string text =
      files::readWholeFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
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

}  // namespace

bool PulseTestServer::available() { return onPath("pulseaudio"); }

PulseTestServer::PulseTestServer() {
  runtimeDirectory_ = makePrivateFolder();
  address_ = "unix:" + (runtimeDirectory_ / "pulse" / "native").string();
  {
    std::ofstream script(runtimeDirectory_ / "test.pa");
    script << "load-module module-native-protocol-unix auth-anonymous=1\n"
           << "load-module module-null-sink sink_name=" << sinkName
           << " rate=48000 channels=2 sink_properties=device.description=TestSink\n"
           << "set-default-sink " << sinkName << "\n";
  }
  const Environment environment({{"XDG_RUNTIME_DIR", runtimeDirectory_.string()},
                                 {"HOME", runtimeDirectory_.string()},
                                 {"XDG_CONFIG_HOME", (runtimeDirectory_ / "config").string()}});
  // With --daemonize the command returns once the daemon has started (or failed to).
  const Result started = spawn(
      {"pulseaudio", "-n", "-F", (runtimeDirectory_ / "test.pa").string(), "--exit-idle-time=-1",
       "--daemonize=yes", "--use-pid-file=yes", "--realtime=no", "--high-priority=no",
       "--log-target=file:" + (runtimeDirectory_ / "pulse.log").string()},
      environment);
  std::ifstream pidFile(runtimeDirectory_ / "pulse" / "pid");
  pidFile >> pid_;
  if (started.status != 0 || pid_ <= 0) {
    const std::string text = files::readWholeFile(runtimeDirectory_ / "pulse.log").value_or("");
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDirectory_, ignored);
    throw std::runtime_error("pulseaudio did not start: " + text);
  }
}

PulseTestServer::~PulseTestServer() {
  if (exported_) ::unsetenv("PULSE_SERVER");
  for (const pid_t stream : silentStreams_) {
    ::kill(stream, SIGTERM);
    while (::waitpid(stream, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!processGone(pid_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    if (!processGone(pid_)) ::kill(pid_, SIGKILL);
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDirectory_, ignored);
}

void PulseTestServer::exportAddress() {
  ::setenv("PULSE_SERVER", address_.c_str(), 1);
  exported_ = true;
}

int PulseTestServer::run(const std::vector<std::string>& command) const {
  return spawn(command, Environment({{"PULSE_SERVER", address_}})).status;
}

std::uint32_t PulseTestServer::loadModule(const std::string& name,
                                          const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"pactl", "load-module", name};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const Result result = spawn(command, Environment({{"PULSE_SERVER", address_}}));
  if (result.status != 0) throw std::runtime_error("pactl could not load " + name);
  return static_cast<std::uint32_t>(std::stoul(result.output));
}

void PulseTestServer::unloadModule(std::uint32_t index) {
  if (run({"pactl", "unload-module", std::to_string(index)}) != 0) {
    throw std::runtime_error("pactl could not unload module " + std::to_string(index));
  }
}

std::uint32_t PulseTestServer::loadMicrophone(const std::string& sink, const std::string& source) {
  // A client stream rather than a source of silence, so no extra input shows among the devices.
  std::vector<std::string> command{"pacat",          "--playback",        "--raw",
                                   "--device=" + sink, "--format=s16le", "--rate=16000",
                                   "--channels=1",     "--latency-msec=20", "/dev/zero"};
  std::vector<char*> argv;
  for (auto& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const Environment environment({{"PULSE_SERVER", address_}});
  pid_t child = -1;
  const int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(),
                                 const_cast<char**>(environment.pointers.data()));
  if (error != 0) throw std::runtime_error(std::string("Could not run pacat: ") + std::strerror(error));
  silentStreams_.push_back(child);
  return loadModule("module-remap-source", {"master=" + sink + ".monitor", "source_name=" + source});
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
