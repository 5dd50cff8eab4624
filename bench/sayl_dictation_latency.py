#!/usr/bin/env python3
"""Start-up and key-release-to-paste latency of the running `sayl`, as a user meets them.

    bench/sayl_dictation_latency.py [build folder] [build folder to compare with]

(default: build/default). The application runs on a desktop of its own (bench/sayl_private_desktop.py:
private X, bus and sound servers, folders and test models). A test window of the build takes the
paste and writes its text to a file at every change.

Start-up: from the start of the process to the hot key listening and to the speech detector and
the selected model loaded ("primed"), from the application's log.

Each round holds the default hot key (right Alt) through XTest (xdotool), plays espeak-ng's
speech into the microphone, releases the key and timestamps the paste: the moment the test
window's text file changed. The release-to-paste time is the figure; the log lines between the
two show where the time goes, as offsets from the release, and the median of each step from the
release through the recording's stop, the speech gate, the transcription and the paste keys to
the paste closes the run.

The rounds go through three phases: the machine as it is ("quiet"), and the machine beside
2 x N busy-loop processes, N being the CPUs the bench may run on, started two ways: each loop in a
session of its own ("busy"), as programs the user started apart would be (as
bench/busy_machine.h does), and all of them in one session of their own ("busy, loops in one
session"), as one program's workers would be. Where the kernel shares the CPUs between sessions
first (autogroup scheduling, which the heading says), the first leaves the application's session
one share among 2 x N + 1, the second about half the machine. Beside each phase's figures the
bench prints the machine's load: the 1-minute load average and the CPUs, and the CPU
time that processes outside the run (neither the application, its servers, the test window nor
the busy loops) used during the phase's rounds. On a machine that others use, compare builds only
side by side: given a second build folder, both applications run at once, each on servers of its
own, every round is made by both in turn (in alternating order), and the ratio of each pair
closes the run.

The aim is the recorder's settle delay (60 ms) plus 50 ms on a quiet machine, and 1.5 times that
beside the busy loops, either way. Exits 1 when a median of the (first) build is above its aim, 2 when the run
could not be made. SAYL_LATENCY_ROUNDS changes the number of rounds of each phase (default 5);
SAYL_LATENCY_CLOSE_WINDOWS=1 minimises the main window after start-up, as a user who put it away,
for comparison.
"""

import array
import ctypes
import os
import select
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

from sayl_private_desktop import (TOOLS, BusyLoops, RunFailed, Session, check_tools,
                                  describe_scheduler, fail, log_time, print_logs_and_exit)

SETTLE_SECONDS = 0.06
AIM_SECONDS = SETTLE_SECONDS + 0.05
BUSY_AIM_SECONDS = 1.5 * AIM_SECONDS
RIGHT_ALT = "108"  # by X key code: xdotool given the name may press both sides
# Each phase: its name, the busy loops beside it (none, each in a session of its own, all in one
# session) and its aim.
PHASES = [("quiet", None, AIM_SECONDS),
          ("busy", True, BUSY_AIM_SECONDS),
          ("busy, loops in one session", False, BUSY_AIM_SECONDS)]


class DictationSession(Session):
    """The application with a test window that takes its pastes and writes its text to a file at
    every change."""

    def __init__(self, build):
        super().__init__(build)
        self.text_file = self.work / "pasted.txt"

    def speech(self):
        spoken, raw = self.work / "spoken.wav", self.work / "speech.f32"
        subprocess.run(["espeak-ng", "-v", "en-us", "-s", "150", "-w", str(spoken),
                        "Please write down this short sentence for me."], check=True)
        # The null sink swallows the first moments of a stream; the speech starts after a second.
        subprocess.run(["sox", str(spoken), "-r", "16000", "-c", "1", "-b", "32", "-e",
                        "floating-point", "-t", "raw", str(raw), "pad", "1.0", "0.3"], check=True)
        samples = array.array("f", raw.read_bytes())
        # The tiny models' transcript of real speech is empty; half a second held beyond full
        # scale (the sink mixes in floats) is a word their joint reads, so something is pasted.
        samples.extend([10.0] * 8000 + [0.0] * 8000)
        self.speech_file = self.work / "speech.wav"
        data = samples.tobytes()
        header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
        header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, 16000, 16000 * 4, 4, 32)
        self.speech_file.write_bytes(header + b"data" + struct.pack("<I", len(data)) + data)

    def launch(self):
        """Starts the application and the window that takes its pastes."""
        launched = super().launch()
        lines = self.log_text().splitlines()
        print(f"{self.build}: start-up (from the process start, {len(lines)} log lines):")
        for pattern, what in [("Event tap started", "hot key listening"),
                              ("VAD system initialized", "speech detector loaded"),
                              ("Capture engine", "microphone primed"),
                              ("Prewarmed model", "model prewarmed")]:
            found = next((line for line in lines if pattern in line), None)
            if found and log_time(found):
                print(f"  {what}: {log_time(found) - launched:.3f} s")

        if os.environ.get("SAYL_LATENCY_CLOSE_WINDOWS") == "1":
            # As a user who put the main window away: nothing of the application's is drawn
            # between dictations but the indicator.
            found = subprocess.run(["xdotool", "search", "--pid", str(self.sayl.pid),
                                    "--name", "^Sayl$"],
                                   env=self.env, capture_output=True, text=True).stdout
            for window in found.split():
                subprocess.run(["xdotool", "windowminimize", window], env=self.env,
                               stderr=subprocess.DEVNULL)
            time.sleep(1)

        read_ready, write_ready = os.pipe()
        self.start([str(self.build / "platform/desktop/sayl_test_window"), str(self.text_file),
                    str(write_ready)], pass_fds=(write_ready,))
        os.close(write_ready)
        if not os.read(read_ready, 64).startswith(b"ready"):
            fail("the test window did not take the focus")

    def dictate(self, label):
        """One round: the milliseconds from the release to each milestone and to the paste."""
        before = self.text_file.stat().st_mtime_ns if self.text_file.exists() else 0
        log_offset = len(self.log_text())
        subprocess.run(["xdotool", "keydown", RIGHT_ALT], env=self.env, check=True)
        # The recording starts within a moment; the speech itself begins a second in.
        time.sleep(0.5)
        subprocess.run(["paplay", "--device=testsink", str(self.speech_file)], env=self.env,
                       check=True)
        with FolderWatch(self.work) as watch:
            subprocess.run(["xdotool", "keyup", RIGHT_ALT], env=self.env, check=True)
            released = time.time()
            deadline = time.monotonic() + 30
            pasted = None
            while time.monotonic() < deadline:
                if self.text_file.exists() and self.text_file.stat().st_mtime_ns != before:
                    pasted = self.text_file.stat().st_mtime_ns / 1e9
                    break
                watch.wait(deadline - time.monotonic())
        if pasted is None:
            print(self.log_text()[log_offset:], file=sys.stderr)
            status = self.sayl.poll()
            fail(f"{label}: nothing was pasted" +
                 (f" (sayl ended with status {status})" if status is not None else ""))
        latency = (pasted - released) * 1000
        print(f"{label}: key release to paste {latency:.0f} ms; the log from the release (ms):")
        milestones = {}
        for line in self.log_text()[log_offset:].splitlines():
            at = log_time(line)
            if at is not None and released - 0.02 <= at <= pasted + 0.05:
                print(f"  {(at - released) * 1000:+6.0f}  {line[24:]}")
                for name, pattern in MILESTONES:
                    if pattern in line and name not in milestones:
                        milestones[name] = (at - released) * 1000
        milestones["pasted"] = latency
        return milestones


class FolderWatch:
    """The kernel's notices of files written or renamed into a folder. Waiting for them costs the
    bench nothing: polling the test window's file would take, from the application's own session,
    some of the processor share the application is measured on."""

    IN_CLOSE_WRITE = 0x8
    IN_MOVED_TO = 0x80

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, str(folder).encode(),
                                                 self.IN_CLOSE_WRITE | self.IN_MOVED_TO) < 0:
            fail(f"could not watch {folder}: {os.strerror(ctypes.get_errno())}")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        os.close(self.fd)

    def wait(self, seconds):
        """Until the next notice, or `seconds` at most; the notices are read."""
        if select.select([self.fd], [], [], max(seconds, 0))[0]:
            try:
                os.read(self.fd, 65536)
            except BlockingIOError:
                pass


# Milestones of a dictation in the application's log, in the order they happen after the release.
MILESTONES = [("recording stopped", "Recording stats"),
              ("speech gate decided", "Speech gate: "),
              ("transcribed", "Transcribed the recording"),
              ("paste keys sent", "Paste keys sent")]


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def machine_busy_seconds():
    """CPU time the whole machine spent busy since it started, over all CPUs."""
    with open("/proc/stat") as stat:
        fields = [int(value) for value in stat.readline().split()[1:]]
    user, nice, system, _idle, _iowait, irq, softirq, steal = fields[:8]
    return (user + nice + system + irq + softirq + steal) / CLOCK_TICKS


def own_seconds():
    """CPU time this run used: the bench, every process it started that is still running, and
    those they and the bench waited for."""
    parents = {}
    times = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                # The command name may hold spaces; the fields after it are plain.
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(entry)] = int(fields[1])
        times[int(entry)] = sum(int(value) for value in fields[11:15]) / CLOCK_TICKS
    ours = {os.getpid()}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in ours and pid not in ours:
                ours.add(pid)
                grew = True
    ours.discard(os.getpid())
    own = os.times()
    return own.user + own.system + own.children_user + own.children_system + sum(
        times[pid] for pid in ours)


class LoadMeter:
    """What the machine did beside the run, over the rounds of one phase."""

    def __init__(self):
        self.wall = 0.0
        self.others = 0.0
        self.load_averages = []

    def measure(self, work):
        self.load_averages.append(os.getloadavg()[0])
        wall, busy, own = time.monotonic(), machine_busy_seconds(), own_seconds()
        result = work()
        self.wall += time.monotonic() - wall
        self.others += max(0.0, (machine_busy_seconds() - busy) - (own_seconds() - own))
        return result

    def report(self):
        cores = len(os.sched_getaffinity(0))
        average = statistics.mean(self.load_averages)
        return (f"1-minute load average {average:.1f} over the rounds (the busy loops count in "
                f"it), {cores} CPUs; other processes used "
                f"{self.others:.1f} CPU-s in {self.wall:.1f} s of rounds, "
                f"{self.others / self.wall:.1f} CPUs busy on average")


def step_medians(reached):
    """The median of each step over the rounds whose log shows both of its ends."""
    steps = [("key release", None)] + MILESTONES + [("pasted", None)]
    lines = []
    for (start, _), (end, _) in zip(steps, steps[1:]):
        spans = [milestones[end] - milestones.get(start, 0) for milestones in reached
                 if end in milestones and (start == "key release" or start in milestones)]
        if spans:
            lines.append(f"    {start} -> {end}: {statistics.median(spans):.0f} "
                         f"({len(spans)} rounds)")
    return lines


def main():
    root = Path(__file__).resolve().parent.parent
    builds = [Path(argument).resolve() for argument in sys.argv[1:3]] or [root / "build/default"]
    rounds = int(os.environ.get("SAYL_LATENCY_ROUNDS", "5"))
    check_tools(TOOLS + ["paplay", "espeak-ng", "sox"], builds,
                ["app/sayl", "platform/desktop/sayl_test_window"])

    print(f"the machine: {len(os.sched_getaffinity(0))} CPUs for the bench, "
          f"{os.cpu_count()} in all; 1-minute load average {os.getloadavg()[0]:.1f} at the start; "
          f"{describe_scheduler()}")
    sessions = [DictationSession(build) for build in builds]
    try:
        for session in sessions:
            session.desktop()
            session.models()
            session.speech()
            session.launch()

        # reached[phase][build index]: per round, the milliseconds to each milestone.
        reached = {phase: [[] for _ in sessions] for phase, _, _ in PHASES}
        loads = {phase: LoadMeter() for phase, _, _ in PHASES}
        for round_number in range(1, rounds + 1):
            # Each build goes first in every other round.
            order = list(range(len(sessions)))
            if round_number % 2 == 0:
                order.reverse()
            for phase, own_sessions, _ in PHASES:
                for index in order:
                    session = sessions[index]
                    label = f"{session.build} {phase} round {round_number}"
                    if own_sessions is None:
                        milestones = loads[phase].measure(lambda: session.dictate(label))
                    else:
                        def busy_round():
                            with BusyLoops(own_sessions):
                                return session.dictate(label)
                        milestones = loads[phase].measure(busy_round)
                    reached[phase][index].append(milestones)
                    # Let the clipboard be given back and the application go idle before the
                    # next round.
                    time.sleep(1.5)

        failed = False
        for phase, own_sessions, aim in PHASES:
            print(f"{phase}: {loads[phase].report()}")
            if own_sessions is not None:
                print("  " + BusyLoops(own_sessions).describe())
            medians = []
            for index, session in enumerate(sessions):
                latencies = [milestones["pasted"] for milestones in reached[phase][index]]
                median = statistics.median(latencies)
                medians.append(median)
                print(f"  {session.build}: key release to paste over {rounds} rounds: median "
                      f"{median:.0f} ms, min {min(latencies):.0f} ms, max {max(latencies):.0f} ms "
                      f"(aim: under {aim * 1000:.0f} ms); median of each step (ms):")
                print("\n".join(step_medians(reached[phase][index])))
                if index == 0 and median > aim * 1000:
                    failed = True
            if len(sessions) == 2:
                ratios = [first["pasted"] / second["pasted"]
                          for first, second in zip(reached[phase][0], reached[phase][1])]
                print("  the first build over the second, pair by pair: "
                      + ", ".join(f"{ratio:.2f}" for ratio in ratios)
                      + f"; median {statistics.median(ratios):.2f}, ratio of the medians "
                      f"{medians[0] / medians[1]:.2f}")
        return 1 if failed else 0
    except RunFailed as error:
        print_logs_and_exit("sayl_dictation_latency", error)
    finally:
        for session in sessions:
            session.stop()


if __name__ == "__main__":
    sys.exit(main())
