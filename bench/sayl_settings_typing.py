#!/usr/bin/env python3
"""Fast typing in every text field of the settings window of the running `sayl`, and what it does
to the hot key's listener.

    bench/sayl_settings_typing.py [build folder] [build folder to compare with]

(default: build/default). The application runs on a desktop of its own
(bench/sayl_private_desktop.py: private X, bus and sound servers, folders and test models). The
bench opens the settings window from the main window's toolbar as a user does, finds each field
over the accessibility bus and clicks into it, then types SAYL_TYPING_CHARACTERS characters
(default 500) through XTest (xdotool), SAYL_TYPING_DELAY_MS apart (default 5): a remapping's
"Word or phrase" and "Replacement", the snippet sheet's trigger and expansion, and the custom
pattern sheet's pattern and test text. Each field is typed into on the machine as it is
("quiet") and beside 2 x N busy loops, N being the CPUs the bench may run on, each loop in a
session of its own ("busy") and all of them in one session of their own ("busy, loops in one
session"), as bench/sayl_dictation_latency.py starts them.

The figure is the number of the listener's restarts the typing caused: "Event tap disabled" lines
in the application's log, each after a key event its handler on the main thread did not answer
within the listener's limit (a second), which leaves the hot key deaf until the restart. The aim
is none. Beside it the bench prints how long the typing took (xdotool's own pace, slower on a busy
machine) and the log's lines of a stalled handler. Given a second build folder, both applications
run at once on servers of their own, field by field in turn. Exits 1 when the (first) build's
listener restarted, 2 when the run could not be made.
"""

import ctypes
import json
import os
import random
import string
import subprocess
import sys
import time
from pathlib import Path

from sayl_private_desktop import (TOOLS, BusyLoops, RunFailed, Session, check_tools,
                                  describe_scheduler, fail, print_logs_and_exit, wait_for)

RESTART = "Event tap disabled"
STALL = "did not answer within"
PHASES = [("quiet", None), ("busy", True), ("busy, loops in one session", False)]


class Accessibility:
    """What a process shows on the accessibility bus, read with libatspi: each showing object's
    role, name, description, place on the screen and, for text, its length in characters."""

    _SHOWING = 25  # ATSPI_STATE_SHOWING
    _SCREEN = 0  # ATSPI_COORD_TYPE_SCREEN

    class _Rect(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                    ("height", ctypes.c_int)]

    def __init__(self):
        pointer = ctypes.c_void_p
        self.atspi = ctypes.CDLL("libatspi.so.0")
        self.glib = ctypes.CDLL("libglib-2.0.so.0")
        self.gobject = ctypes.CDLL("libgobject-2.0.so.0")
        signatures = {
            "atspi_get_desktop": (pointer, [ctypes.c_int]),
            "atspi_accessible_get_child_count": (ctypes.c_int, [pointer, pointer]),
            "atspi_accessible_get_child_at_index": (pointer, [pointer, ctypes.c_int, pointer]),
            "atspi_accessible_get_process_id": (ctypes.c_uint, [pointer, pointer]),
            "atspi_accessible_get_role_name": (pointer, [pointer, pointer]),
            "atspi_accessible_get_name": (pointer, [pointer, pointer]),
            "atspi_accessible_get_description": (pointer, [pointer, pointer]),
            "atspi_accessible_get_component_iface": (pointer, [pointer]),
            "atspi_component_get_extents": (ctypes.POINTER(self._Rect),
                                            [pointer, ctypes.c_int, pointer]),
            "atspi_accessible_get_state_set": (pointer, [pointer]),
            "atspi_state_set_contains": (ctypes.c_bool, [pointer, ctypes.c_int]),
            "atspi_accessible_clear_cache": (None, [pointer]),
            "atspi_accessible_get_text_iface": (pointer, [pointer]),
            "atspi_text_get_character_count": (ctypes.c_int, [pointer, pointer]),
        }
        for name, (result, arguments) in signatures.items():
            function = getattr(self.atspi, name)
            function.restype = result
            function.argtypes = arguments
        self.gobject.g_object_unref.argtypes = [pointer]
        self.glib.g_free.argtypes = [pointer]
        self.atspi.atspi_init()

    def _text(self, owned):
        if not owned:
            return ""
        text = ctypes.cast(owned, ctypes.c_char_p).value.decode("utf-8", "replace")
        self.glib.g_free(owned)
        return text

    def _showing(self, element):
        states = self.atspi.atspi_accessible_get_state_set(element)
        if not states:
            return False
        showing = self.atspi.atspi_state_set_contains(states, self._SHOWING)
        self.gobject.g_object_unref(states)
        return showing

    def shown(self, pid):
        found = []
        desktop = self.atspi.atspi_get_desktop(0)
        self.atspi.atspi_accessible_clear_cache(desktop)

        # Bounded, since the tree comes from another process.
        def walk(element, depth):
            if depth > 40 or len(found) > 5000:
                return
            for index in range(max(self.atspi.atspi_accessible_get_child_count(element, None), 0)):
                child = self.atspi.atspi_accessible_get_child_at_index(element, index, None)
                if not child:
                    continue
                if self._showing(child):
                    extents = None
                    component = self.atspi.atspi_accessible_get_component_iface(child)
                    if component:
                        rect = self.atspi.atspi_component_get_extents(component, self._SCREEN, None)
                        if rect:
                            extents = (rect.contents.x, rect.contents.y, rect.contents.width,
                                       rect.contents.height)
                        self.gobject.g_object_unref(component)
                    length = None
                    text = self.atspi.atspi_accessible_get_text_iface(child)
                    if text:
                        length = self.atspi.atspi_text_get_character_count(text, None)
                        self.gobject.g_object_unref(text)
                    found.append((self._text(self.atspi.atspi_accessible_get_role_name(child, None)),
                                  self._text(self.atspi.atspi_accessible_get_name(child, None)),
                                  self._text(self.atspi.atspi_accessible_get_description(child,
                                                                                         None)),
                                  extents, length))
                    walk(child, depth + 1)
                self.gobject.g_object_unref(child)

        for index in range(max(self.atspi.atspi_accessible_get_child_count(desktop, None), 0)):
            application = self.atspi.atspi_accessible_get_child_at_index(desktop, index, None)
            if not application:
                continue
            if self.atspi.atspi_accessible_get_process_id(application, None) == pid:
                walk(application, 0)
            self.gobject.g_object_unref(application)
        return found


class SettingsSession(Session):
    """The application with its settings window open on the Text page."""

    def shown(self):
        """What the application shows on its session's accessibility bus. Read by a process of
        its own on the session's bus: the accessibility library keeps to the first bus it met."""
        result = subprocess.run([sys.executable, __file__, "--shown", str(self.sayl.pid)],
                                env=self.env, capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"reading the accessibility bus failed: {result.stderr.strip()}")
        return [tuple(entry) for entry in json.loads(result.stdout)]

    def open_settings(self):
        self.click(self.find("push button", "Settings"))
        self.click(self.find("page tab", "Text"))
        self.page = self.find("panel", "Text Cleanup")

    def find(self, role, name=None, description=None, within=None, seconds=30):
        """The place of the first showing object of that role whose name or description is the
        one given (and, with `within`, that lies wholly inside that area), once it shows."""
        found = []

        def showing():
            found[:] = [extents for shown_role, shown_name, shown_description, extents, _
                        in self.shown()
                        if shown_role == role and extents and extents[2] > 0
                        and (name is None or shown_name == name)
                        and (description is None or shown_description == description)
                        and (within is None or inside(extents, within))]
            return bool(found)

        wait_for(showing, seconds, f"the {role} {name or description} to show")
        return found[0]

    def length_of(self, description):
        """The number of characters of the text field so described."""
        return next((length for role, _, shown_description, _, length in self.shown()
                     if role == "text" and shown_description == description
                     and length is not None), 0)

    def click(self, extents):
        x, y = extents[0] + extents[2] // 2, extents[1] + extents[3] // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.env,
                       check=True)

    def scroll_to(self, role, name=None, description=None):
        """Scrolls the page until the object shows inside it, and returns its place."""
        x, y = self.page[0] + 40, self.page[1] + self.page[3] // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=self.env, check=True)
        for _ in range(80):
            try:
                return self.find(role, name, description, within=self.page, seconds=0.3)
            except RunFailed:
                subprocess.run(["xdotool", "click", "5"], env=self.env, check=True)
        return self.find(role, name, description, within=self.page)

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=self.env, check=True)
        time.sleep(0.3)

    def type_into(self, field, characters, delay_ms):
        """Clicks into the field, types, and gives the application a second to catch up."""
        self.click(field)
        time.sleep(0.3)
        started = time.monotonic()
        subprocess.run(["xdotool", "type", "--delay", str(delay_ms), characters], env=self.env,
                       check=True)
        seconds = time.monotonic() - started
        time.sleep(1)
        return seconds


# How a field is reached from the Text page: a remapping's row (added once), or a sheet opened
# with its button. Both return the field's place.
def remapping_row(session, description):
    if not hasattr(session, "remapping_added"):
        session.click(session.scroll_to("push button", "Add Remapping"))
        session.remapping_added = True
    return session.scroll_to("text", description=description)


def sheet_opened_by(opener):
    def reach(session, description):
        session.click(session.scroll_to("push button", opener))
        return session.find("text", description=description)
    return reach


# Each field: its name, how it is reached, its placeholder (which the accessibility bus describes
# it with), and the key that leaves it.
FIELDS = [
    ("remapping: word or phrase", remapping_row, "Word or phrase", None),
    ("remapping: replacement", remapping_row, "Replacement", None),
    ("snippet sheet: trigger", sheet_opened_by("Add Snippet"), "e.g. insert my address",
     "Escape"),
    ("snippet sheet: expansion", sheet_opened_by("Add Snippet"),
     "Text to insert (can be multiple lines)", "Escape"),
    ("pattern sheet: pattern", sheet_opened_by("Add Custom Pattern"),
     "Regex pattern (e.g., \\bword\\b)", "Escape"),
    ("pattern sheet: test text", sheet_opened_by("Add Custom Pattern"), "Enter test text",
     "Escape"),
]


def inside(extents, area):
    return (extents[0] >= area[0] and extents[1] >= area[1]
            and extents[0] + extents[2] <= area[0] + area[2]
            and extents[1] + extents[3] <= area[1] + area[3])


def main():
    if sys.argv[1:2] == ["--shown"]:
        print(json.dumps(Accessibility().shown(int(sys.argv[2]))))
        return 0
    root = Path(__file__).resolve().parent.parent
    builds = [Path(argument).resolve() for argument in sys.argv[1:3]] or [root / "build/default"]
    count = int(os.environ.get("SAYL_TYPING_CHARACTERS", "500"))
    delay_ms = int(os.environ.get("SAYL_TYPING_DELAY_MS", "5"))
    check_tools(TOOLS, builds, ["app/sayl"])
    print(f"the machine: {len(os.sched_getaffinity(0))} CPUs for the bench, "
          f"{os.cpu_count()} in all; 1-minute load average {os.getloadavg()[0]:.1f} at the start; "
          f"{describe_scheduler()}")
    print(f"{count} characters {delay_ms} ms apart into each field")
    sessions = [SettingsSession(build) for build in builds]
    restarts = {}
    try:
        for session in sessions:
            session.desktop()
            session.models()
            session.launch(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            session.open_settings()
        random.seed(1)
        for phase, own_sessions in PHASES:
            print(f"{phase}" + (f" ({BusyLoops(own_sessions).describe()})"
                                if own_sessions is not None else "") + ":")
            for field, reach, description, leave in FIELDS:
                characters = "".join(random.choice(string.ascii_lowercase) for _ in range(count))
                for index, session in enumerate(sessions):
                    place = reach(session, description)
                    offset = len(session.log_text())
                    if own_sessions is None:
                        seconds = session.type_into(place, characters, delay_ms)
                    else:
                        with BusyLoops(own_sessions):
                            seconds = session.type_into(place, characters, delay_ms)
                    held = session.length_of(description)
                    if leave:
                        session.key(leave)
                    lines = session.log_text()[offset:].splitlines()
                    restarted = sum(RESTART in line for line in lines)
                    restarts[index] = restarts.get(index, 0) + restarted
                    print(f"  {session.build} {field}: {restarted} listener restarts; typed in "
                          f"{seconds:.1f} s; the field then held {held} characters")
                    for line in lines:
                        if RESTART in line or STALL in line:
                            print(f"      {line}")
        for index, session in enumerate(sessions):
            print(f"{session.build}: {restarts.get(index, 0)} listener restarts in all (aim: 0)")
        return 1 if restarts.get(0, 0) > 0 else 0
    except RunFailed as error:
        print_logs_and_exit("sayl_settings_typing", error)
    finally:
        for session in sessions:
            session.stop()


if __name__ == "__main__":
    sys.exit(main())
