#pragma once

#include "platform/log/log_record.h"

namespace platform::log {

// The syslog priority a level is filed under in the journal.
int journalPriority(Level level);

// Files `record` in the systemd journal as SYSLOG_IDENTIFIER "sayl" with the subsystem and
// category in fields of their own. Without a running journal the record is dropped.
void sendToJournal(const LogRecord& record);

}  // namespace platform::log
