#pragma once

#include <chrono>
#include <functional>

namespace sayl {

// A moment on the wall clock, in seconds since 1970-01-01 00:00:00 UTC with a fractional part:
// the dates the history records and the sync stamps carry.
using Date = std::chrono::sys_time<std::chrono::duration<double>>;

// Where services read the current date, so tests can set it.
using DateSource = std::function<Date()>;

inline Date systemDate() { return Date(std::chrono::system_clock::now().time_since_epoch()); }

inline double secondsSince1970(Date date) { return date.time_since_epoch().count(); }
inline Date dateFromSecondsSince1970(double seconds) {
  return Date(std::chrono::duration<double>(seconds));
}

}  // namespace sayl
