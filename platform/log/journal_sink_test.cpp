#include "platform/log/journal_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/testing/helper_process.h"

namespace platform::log {
namespace {

TEST(JournalSink, LevelsMapToSyslogPriorities) {
  const std::pair<Level, int> cases[] = {
      {Level::debug, 7}, {Level::info, 6}, {Level::notice, 5}, {Level::error, 3}, {Level::fault, 2},
  };
  for (const auto& [level, priority] : cases) {
    EXPECT_EQ(journalPriority(level), priority) << levelName(level);
  }
}

// Wherever the machine has a journal or none (a CI machine, a chroot), a record is sent and the
// call comes back, whatever its text holds.
TEST(JournalSink, SendingReturnsWithOrWithoutAJournal) {
  sendToJournal({Level::notice, "app.sayl.Sayl", "Test", "plain"});
  sendToJournal({Level::error, "app.sayl.Sayl", "Test", "100% %s %n\nsecond line"});
  sendToJournal({Level::debug, "", "", ""});
}

using Fields = std::map<std::string, std::string>;

// The fields of one entry in the journal's native form, as its socket receives them: "NAME=value"
// and a line feed each, or, for a value that holds a line feed, "NAME", a line feed, the value's
// length in 64 bits little-endian, the value and a line feed. Nothing for a datagram of another
// form.
std::optional<Fields> nativeFields(std::string_view datagram) {
  Fields fields;
  while (!datagram.empty()) {
    const std::size_t end = datagram.find_first_of("=\n");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string name(datagram.substr(0, end));
    if (datagram[end] == '=') {
      const std::size_t lineEnd = datagram.find('\n', end);
      if (lineEnd == std::string_view::npos) return std::nullopt;
      fields[name] = std::string(datagram.substr(end + 1, lineEnd - end - 1));
      datagram.remove_prefix(lineEnd + 1);
      continue;
    }
    datagram.remove_prefix(end + 1);
    if (datagram.size() < 8) return std::nullopt;
    std::uint64_t size = 0;
    for (int byte = 7; byte >= 0; --byte) {
      size = size << 8 | static_cast<unsigned char>(datagram[static_cast<std::size_t>(byte)]);
    }
    datagram.remove_prefix(8);
    if (datagram.size() < size + 1 || datagram[size] != '\n') return std::nullopt;
    fields[name] = std::string(datagram.substr(0, size));
    datagram.remove_prefix(size + 1);
  }
  return fields;
}

struct JournalEntry {
  // Whether the child could give itself a journal of its own.
  bool journalMade = false;
  // The datagram the journal's socket received; nothing where no entry came.
  std::optional<std::string> datagram;
};

// In a child of its own, with a mount namespace of its own whose /run holds a journal's socket
// and nothing else: sends `record` as the application does and returns what the socket received.
JournalEntry entrySentFor(const LogRecord& record) {
  constexpr int kNoJournal = 2;
  constexpr int kNoEntry = 3;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  const pid_t child = platform::testing::forkTiedChild();
  if (child == 0) {
    ::close(ends[0]);
    // Only the child's own view of /run changes; the machine's journal, if any, stays as it is.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0 ||
        ::mkdir("/run/systemd", 0755) != 0 || ::mkdir("/run/systemd/journal", 0755) != 0) {
      ::_exit(kNoJournal);
    }
    const int journal = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/run/systemd/journal/socket");
    if (journal < 0 ||
        ::bind(journal, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::_exit(kNoJournal);
    }
    sendToJournal(record);
    // The send is done when it returns: the entry waits in the socket, or never came.
    std::vector<char> datagram(1 << 16);
    const ssize_t got = ::recv(journal, datagram.data(), datagram.size(), MSG_DONTWAIT);
    if (got > 0 && ::write(ends[1], datagram.data(), static_cast<std::size_t>(got)) != got) {
      ::_exit(kNoEntry);
    }
    ::_exit(got > 0 ? 0 : kNoEntry);
  }
  ::close(ends[1]);
  std::string received;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = ::read(ends[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) received.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (exit == kNoJournal) return {};
  if (exit != 0) return {.journalMade = true, .datagram = std::nullopt};
  return {.journalMade = true, .datagram = received};
}

struct SentRecord {
  const char* name;
  LogRecord record;
};

void PrintTo(const SentRecord& sent, std::ostream* out) { *out << sent.name; }

class JournalEntryTest : public ::testing::TestWithParam<SentRecord> {};

// What the journal receives is the record as it was: its text untouched by any format (a '%', a
// line break), its level as the syslog priority, the program's name, its subsystem and category.
TEST_P(JournalEntryTest, TheJournalReceivesTheRecordAsItWas) {
  const LogRecord& record = GetParam().record;
  const JournalEntry entry = entrySentFor(record);
  // The journal's socket has one fixed path, which only root with mount namespaces can give a
  // test of its own.
  if (!entry.journalMade) GTEST_SKIP() << "no mount namespace here for a journal of the test's";
  ASSERT_TRUE(entry.datagram.has_value()) << "no entry reached the journal's socket";
  std::optional<Fields> fields = nativeFields(*entry.datagram);
  ASSERT_TRUE(fields.has_value()) << "not the journal's native form: " << *entry.datagram;
  // libsystemd adds where in the program the entry was sent from.
  for (const char* location : {"CODE_FILE", "CODE_LINE", "CODE_FUNC"}) {
    EXPECT_EQ(fields->erase(location), 1u) << location;
  }
  EXPECT_EQ(fields, (Fields{{"MESSAGE", record.message},
                            {"PRIORITY", std::to_string(journalPriority(record.level))},
                            {"SYSLOG_IDENTIFIER", "sayl"},
                            {"SAYL_SUBSYSTEM", record.subsystem},
                            {"SAYL_CATEGORY", record.category}}));
}

INSTANTIATE_TEST_SUITE_P(
    Records, JournalEntryTest,
    ::testing::Values(SentRecord{"Plain", {Level::notice, "app.sayl.Sayl", "Test", "plain"}},
                      SentRecord{
                          "FormatAndLineBreak",
                          {Level::error, "app.sayl.Sayl", "Test", "100% %s %n\nsecond line"}},
                      SentRecord{"EmptyFields", {Level::debug, "", "", ""}}),
    [](const ::testing::TestParamInfo<SentRecord>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::log
