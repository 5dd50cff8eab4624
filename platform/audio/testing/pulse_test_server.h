#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/file_descriptor.h"

namespace platform::audio::testing {

// A private PulseAudio daemon for one test process, so tests need no sound card and run in
// parallel: each server lives in its own runtime folder (0700) with its own socket.
//
//   PulseTestServer server;                        // starts it, or throws std::runtime_error
//   auto system = makePulseAudioSystem({.server = server.address()});
//   server.loadModule("module-sine-source", {"source_name=tone", "frequency=1000"});
//   server.playFile("tone.wav");                   // into "testsink" through paplay
//
// The server loads the native protocol (anonymous access) and a null sink named "testsink"; its
// monitor "testsink.monitor" records whatever plays into it, and is the default input until
// another source is made the default. The daemon and the programs run on it are the test's own
// children, tied to it (platform/testing/helper_process.h), and write to a log in the folder.
// The destructor stops the daemon by its pid and removes the folder. When the `pulseaudio`
// program is missing, available() is false: skip the test (GTEST_SKIP) rather than fail.
class PulseTestServer {
 public:
  static constexpr const char* sinkName = "testsink";
  static constexpr const char* monitorName = "testsink.monitor";

  static bool available();

  PulseTestServer();
  ~PulseTestServer();
  PulseTestServer(const PulseTestServer&) = delete;
  PulseTestServer& operator=(const PulseTestServer&) = delete;

  // "unix:<runtime folder>/pulse/native", for PulseAudioOptions::server or PULSE_SERVER.
  const std::string& address() const { return address_; }
  const std::filesystem::path& runtimeDirectory() const { return runtimeDirectory_; }
  pid_t pid() const { return pid_; }

  // Points this process's PULSE_SERVER at the server, for code that makes its own connection
  // (paplay, parec, an AudioSystem made with default options). Undone by the destructor.
  void exportAddress();

  // Loads a module with "key=value" arguments and returns its index; throws std::runtime_error.
  std::uint32_t loadModule(const std::string& name, const std::vector<std::string>& arguments);
  void unloadModule(std::uint32_t index);
  // Loads a microphone named `source` that hears whatever plays into `sink`, and returns the
  // index of the module that unplugs it. A silent stream keeps the sink running, so the
  // microphone delivers from its first moment as a real one does: an idle null sink renders in
  // blocks of up to two seconds, and a capture of its bare monitor can wait that long. Given a
  // `roomNoise` above 0, that stream is white noise of that peak amplitude instead, which the
  // microphone hears from its first moment on as it would a room's: a sound played into the sink
  // only while a recording runs begins out of digital silence, and such an onset can read as a
  // voice to a speech detector.
  std::uint32_t loadMicrophone(const std::string& sink, const std::string& source,
                               double roomNoise = 0);
  void setDefaultSource(const std::string& name);
  void setDefaultSink(const std::string& name);
  // Plays a sound file into `sink` and returns when it has played; throws when paplay fails.
  void playFile(const std::filesystem::path& file, const std::string& sink = sinkName);
  // Runs a command with PULSE_SERVER pointed at the server; returns its exit status.
  int run(const std::vector<std::string>& command) const;

 private:
  // This process's environment with PULSE_SERVER pointed at the server.
  std::vector<std::string> clientEnvironment() const;

  std::filesystem::path runtimeDirectory_;
  std::string address_;
  files::FileDescriptor log_;
  pid_t pid_ = -1;
  bool exported_ = false;
  std::vector<pid_t> sinkStreams_;
};

}  // namespace platform::audio::testing
