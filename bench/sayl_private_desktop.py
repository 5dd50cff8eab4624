"""A running `sayl` on a desktop of its own, and busy loops beside it, for the benchmarks that
drive the application as a user does (bench/sayl_dictation_latency.py, bench/sayl_settings_typing.py).

Everything is private to the run, as in bench/sayl_idle_cpu.sh: an X server (Xvfb) with a window
manager (openbox), a session bus, a sound server whose "microphone" hears what plays into its null
sink, and home, config, data and runtime folders in a temporary folder; the tiny Parakeet test
models and the Silero model of the build stand in for downloaded ones.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from datetime import datetime
from pathlib import Path

SESSIONS = []
TOOLS = ["Xvfb", "dbus-daemon", "openbox", "xprop", "pulseaudio", "pactl", "xdotool"]


class RunFailed(Exception):
    """The run could not be made: what did not happen."""


def fail(message):
    raise RunFailed(message)


def print_logs_and_exit(program, error):
    """Ends a run that could not be made, with the logs of its sessions."""
    print(f"{program}: {error}", file=sys.stderr)
    for session in SESSIONS:
        for log in sorted(session.work.glob("*.log")):
            print(f"--- {log.name}\n" + log.read_text(errors="replace")[-2000:], file=sys.stderr)
    sys.exit(2)


def check_tools(tools, builds, programs):
    for tool in tools:
        if shutil.which(tool) is None:
            fail(f"{tool} is not installed")
    for build in builds:
        for program in programs:
            if not os.access(build / program, os.X_OK):
                fail(f"no {build / program}: build the tree first")


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.01)
    fail(f"{what} did not happen within {seconds} s")


def log_time(line):
    """The wall-clock time of a log line of the application, in seconds since the epoch."""
    match = re.match(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) ", line)
    if not match:
        return None
    return datetime.strptime(match.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp()


class Session:
    """One application on private servers of its own."""

    def __init__(self, build):
        self.build = build
        self.work = Path(tempfile.mkdtemp(prefix="sayl-bench-"))
        SESSIONS.append(self)
        self.processes = []
        self.env = dict(os.environ)
        self.log_path = self.work / "sayl.log"
        self.sayl = None

    def start(self, arguments, **options):
        process = subprocess.Popen(arguments, env=self.env, **options)
        self.processes.append(process)
        return process

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.work, ignore_errors=True)

    def desktop(self):
        work = self.work
        (work / "run").mkdir(mode=0o700)
        for folder in ["home", "config/sayl", "cache", "data/sayl", "data/Corvane/Models/silero-vad"]:
            (work / folder).mkdir(parents=True)
        self.env.update(HOME=str(work / "home"), XDG_RUNTIME_DIR=str(work / "run"),
                        XDG_CONFIG_HOME=str(work / "config"), XDG_DATA_HOME=str(work / "data"),
                        XDG_CACHE_HOME=str(work / "cache"), LC_ALL="C")
        self.env.pop("WAYLAND_DISPLAY", None)

        # The X server picks a free display and writes its number to the file.
        display_file = work / "display"
        with open(display_file, "w") as number:
            self.start(["Xvfb", "-displayfd", str(number.fileno()), "-screen", "0",
                        "1280x800x24", "-nolisten", "tcp"], pass_fds=(number.fileno(),),
                       stderr=open(work / "xvfb.log", "w"))
        wait_for(lambda: display_file.read_text().endswith("\n"), 20, "the X server")
        display = display_file.read_text().strip()
        self.env["DISPLAY"] = ":" + display

        bus = work / "run" / "bus"
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
        self.start(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                    f"--address=unix:path={bus}"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        wait_for(bus.exists, 10, "the session bus")

        self.start(["openbox"], stdout=subprocess.DEVNULL, stderr=open(work / "openbox.log", "w"))
        wait_for(lambda: b"window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
            capture_output=True).stdout, 20, "the window manager")

        (work / "test.pa").write_text(
            "load-module module-native-protocol-unix auth-anonymous=1\n"
            "load-module module-null-sink sink_name=testsink format=float32le rate=16000 "
            "channels=1\n"
            "load-module module-remap-source master=testsink.monitor source_name=microphone\n"
            "set-default-source microphone\n")
        self.start(["pulseaudio", "-n", "-F", str(work / "test.pa"), "--exit-idle-time=-1",
                    "--daemonize=no", "--realtime=no", "--high-priority=no",
                    f"--log-target=file:{work / 'pulse.log'}"], stderr=subprocess.DEVNULL)
        wait_for(lambda: subprocess.run(["pactl", "info"], env=self.env,
                                        capture_output=True).returncode == 0, 10, "pulseaudio")

    def models(self):
        parakeet = self.build / "engine/asr/parakeet/parakeet_test_models/parakeet-tdt-0.6b-v2"
        silero = self.build / "engine/foundation/silero_model"
        if not parakeet.is_dir() or not silero.is_dir():
            fail("the build made no test models (python3-onnx missing?)")
        models = self.work / "data/Corvane/Models"
        shutil.copytree(parakeet, models / "parakeet-tdt-0.6b-v2")
        for folder in silero.glob("*.mlmodelc"):
            shutil.copytree(folder, models / "silero-vad" / folder.name)
        (self.work / "config/sayl/defaults.json").write_text(
            '{"selectedModelName": "parakeet-tdt-0.6b-v2", "hasCompletedSetup": true}\n')

    def log_text(self):
        return self.log_path.read_text(errors="replace")

    def logged(self, pattern):
        if self.sayl.poll() is not None:
            fail(f"{self.build}: sayl ended early")
        return re.search(pattern, self.log_text(), re.M) is not None

    def launch(self, **environment):
        """Starts the application and waits until it listens for the hot key with its speech
        detector and model loaded. Returns the wall-clock time of the start."""
        log = open(self.log_path, "w")
        self.env.update(SAYL_LOG_STDERR="1", SAYL_LOG_LEVEL="debug", **environment)
        launched = time.time()
        self.sayl = self.start([str(self.build / "app/sayl")], stdout=log, stderr=log)
        wait_for(lambda: self.logged("Event tap started"), 120, "the hot key listening")
        wait_for(lambda: self.logged("VAD system initialized"), 120, "the speech detector loading")
        wait_for(lambda: self.logged(r"Prewarmed model|Prewarm failed"), 120, "the model prewarm")
        return launched


def set_parent_death_signal():
    # A loop must not outlive the process that started it: it would spin on a shared machine for
    # good.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


# One process that starts `count` busy loops and waits; with the parent death signal each loop
# ends with it, and it ends with the bench. Told to end, it ends the loops and waits for them, so
# that their time counts as the bench's.
_LOOPS_IN_ONE_SESSION = """
import ctypes, os, signal, sys
prctl = ctypes.CDLL(None).prctl
loops = []
for _ in range(int(sys.argv[1])):
    pid = os.fork()
    if pid == 0:
        prctl(1, signal.SIGKILL)
        while True:
            pass
    loops.append(pid)

def end(*_):
    for pid in loops:
        os.kill(pid, signal.SIGKILL)
    for pid in loops:
        os.waitpid(pid, 0)
    os._exit(0)

signal.signal(signal.SIGTERM, end)
while True:
    signal.pause()
"""


class BusyLoops:
    """2 x N busy-loop processes while the context lasts, N being the CPUs the bench may run on.

    `own_sessions`: each loop in a session of its own, as 2 x N programs the user started
    apart would be (a build in a terminal tab, a browser); else all of them in one session of
    their own, as one program's worker processes would be. Where the kernel shares the CPUs
    between sessions first (autogroups, /proc/sys/kernel/sched_autogroup_enabled), loops in
    sessions of their own leave the application's session one share among 2 x N + 1, while loops
    in one session leave it about half the machine."""

    def __init__(self, own_sessions):
        self.own_sessions = own_sessions

    def __enter__(self):
        count = 2 * len(os.sched_getaffinity(0))
        if self.own_sessions:
            self.processes = [subprocess.Popen([sys.executable, "-c", "while True: pass"],
                                               start_new_session=True,
                                               preexec_fn=set_parent_death_signal)
                              for _ in range(count)]
        else:
            self.processes = [subprocess.Popen([sys.executable, "-c", _LOOPS_IN_ONE_SESSION,
                                                str(count)], start_new_session=True,
                                               preexec_fn=set_parent_death_signal)]
        # Long enough for every loop to be running and spread over the CPUs.
        time.sleep(0.2)
        return self

    def describe(self):
        how = ("each in a session of its own" if self.own_sessions
               else "all in one session of their own")
        return f"beside {2 * len(os.sched_getaffinity(0))} busy loops, {how}"

    def __exit__(self, *_):
        for process in self.processes:
            process.send_signal(signal.SIGKILL if self.own_sessions else signal.SIGTERM)
        for process in self.processes:
            process.wait()


def describe_scheduler():
    """How the kernel shares the CPUs between sessions, for the run's heading."""
    try:
        autogroups = Path("/proc/sys/kernel/sched_autogroup_enabled").read_text().strip() == "1"
    except OSError:
        autogroups = False
    return ("autogroup scheduling on (the CPUs are shared between sessions first)" if autogroups
            else "autogroup scheduling off (the CPUs are shared between threads)")
