#!/usr/bin/env python3
"""Sorts moments into the history's date sections with Python's zoneinfo, for the tests to
compare against. Reads lines "zone now date" (seconds since 1970) from standard input and writes
one section title per line."""

import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo


def section(zone: ZoneInfo, now: float, date: float) -> str:
    local_now = datetime.fromtimestamp(now, zone)
    local_date = datetime.fromtimestamp(date, zone)
    if local_date.date() == local_now.date():
        return "Today"
    if local_date.date() == local_now.date() - timedelta(days=1):
        return "Yesterday"
    # Wall-clock arithmetic: the same clock time seven calendar days earlier (fold 0 for a
    # repeated or skipped time), then compared as moments.
    week_before = (local_now.replace(tzinfo=None) - timedelta(days=7)).replace(tzinfo=zone)
    if date > week_before.astimezone(timezone.utc).timestamp():
        return "Previous 7 Days"
    return "Older"


def main() -> None:
    zones = {}
    for line in sys.stdin:
        name, now, date = line.split()
        zone = zones.setdefault(name, ZoneInfo(name))
        print(section(zone, float(now), float(date)))


if __name__ == "__main__":
    main()
