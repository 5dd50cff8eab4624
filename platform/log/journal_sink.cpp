#include "platform/log/journal_sink.h"

#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include <array>
#include <string>

namespace platform::log {

int journalPriority(Level level) {
  switch (level) {
    case Level::debug:
      return 7;
    case Level::info:
      return 6;
    case Level::notice:
      return 5;
    case Level::error:
      return 3;
    case Level::fault:
      return 2;
  }
  return 5;
}

void sendToJournal(const LogRecord& record) {
  // Fields go as they are, never through a format: a message may hold '%' and line breaks.
  std::array<std::string, 5> fields{
      "MESSAGE=" + record.message,
      "PRIORITY=" + std::to_string(journalPriority(record.level)),
      std::string("SYSLOG_IDENTIFIER=sayl"),
      "SAYL_SUBSYSTEM=" + record.subsystem,
      "SAYL_CATEGORY=" + record.category,
  };
  std::array<iovec, fields.size()> vectors{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    vectors[i].iov_base = fields[i].data();
    vectors[i].iov_len = fields[i].size();
  }
  // Logging has nowhere to report its own failure; without a journal (a CI machine, a
  // container) the send fails at once and the stderr mirror is all there is.
  sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size()));
}

}  // namespace platform::log
