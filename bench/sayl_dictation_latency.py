#!/usr/bin/env python3
"""Start-up and key-release-to-paste latency of the running `sayl`, as a user meets them.

    bench/sayl_dictation_latency.py [build folder]      (default: build/default)

Everything is private to the run, as in bench/sayl_idle_cpu.sh: an X server (Xvfb) with a window
manager (openbox), a session bus, a sound server whose "microphone" hears what plays into its
null sink, and home, config, data and runtime folders in a temporary folder; the tiny Parakeet
test models and the Silero model of the build stand in for downloaded ones. A test window of the
build takes the paste and writes its text to a file at every change.

Start-up: from the start of the process to the hot key listening and to the speech detector and
the selected model loaded ("primed"), from the application's log.

Each round holds the default hot key (right Alt) through XTest (xdotool), plays espeak-ng's
speech into the microphone, releases the key and timestamps the paste: the moment the test
window's text file changed. The release-to-paste time is the figure; the log lines between the
two show where the time goes, as offsets from the release, and the median of each step from the
release through the recording's stop, the speech gate, the transcription and the paste keys to
the paste closes the run. The aim is the recorder's settle
delay (60 ms) plus 50 ms. Exits 1 when the median is above it, 2 when the run could not be made.
SAYL_LATENCY_ROUNDS changes the number of rounds (default 5); SAYL_LATENCY_CLOSE_WINDOWS=1
minimises the main window after start-up, as a user who put it away, for comparison.
"""

import array
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from datetime import datetime
from pathlib import Path

SETTLE_SECONDS = 0.06
AIM_SECONDS = SETTLE_SECONDS + 0.05
RIGHT_ALT = "108"  # by X key code: xdotool given the name may press both sides


WORK = None


def fail(message):
    print(f"sayl_dictation_latency: {message}", file=sys.stderr)
    if WORK is not None:
        for log in sorted(WORK.glob("*.log")):
            print(f"--- {log.name}\n" + log.read_text(errors="replace")[-2000:], file=sys.stderr)
    sys.exit(2)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.01)
    fail(f"{what} did not happen within {seconds} s")


class Session:
    def __init__(self, build):
        self.build = build
        global WORK
        self.work = Path(tempfile.mkdtemp(prefix="sayl-latency-"))
        WORK = self.work
        self.processes = []
        self.env = dict(os.environ)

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
                    f"--address=unix:path={bus}"], stdout=subprocess.DEVNULL)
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
        speech = self.work / "speech.wav"
        data = samples.tobytes()
        header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
        header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, 16000, 16000 * 4, 4, 32)
        speech.write_bytes(header + b"data" + struct.pack("<I", len(data)) + data)
        return speech


# Milestones of a dictation in the application's log, in the order they happen after the release.
MILESTONES = [("recording stopped", "Recording stats"),
              ("speech gate decided", "Speech gate: "),
              ("transcribed", "Transcribed the recording"),
              ("paste keys sent", "Paste keys sent")]


def log_time(line):
    """The wall-clock time of a log line of the application, in seconds since the epoch."""
    match = re.match(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) ", line)
    if not match:
        return None
    return datetime.strptime(match.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp()


def main():
    root = Path(__file__).resolve().parent.parent
    build = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build/default").resolve()
    rounds = int(os.environ.get("SAYL_LATENCY_ROUNDS", "5"))
    sayl = build / "app/sayl"
    test_window = build / "platform/desktop/sayl_test_window"
    for tool in ["Xvfb", "dbus-daemon", "openbox", "xprop", "pulseaudio", "pactl", "paplay",
                 "xdotool", "espeak-ng", "sox"]:
        if shutil.which(tool) is None:
            fail(f"{tool} is not installed")
    for program in [sayl, test_window]:
        if not os.access(program, os.X_OK):
            fail(f"no {program}: build the tree first")

    session = Session(build)
    try:
        session.desktop()
        session.models()
        speech = session.speech()
        work = session.work

        log_path = work / "sayl.log"
        log = open(log_path, "w")
        session.env.update(SAYL_LOG_STDERR="1", SAYL_LOG_LEVEL="debug")
        launched = time.time()
        sayl_process = session.start([str(sayl)], stdout=log, stderr=log)

        def log_text():
            return log_path.read_text(errors="replace")

        def logged(pattern):
            if sayl_process.poll() is not None:
                fail("sayl ended early")
            return re.search(pattern, log_text(), re.M) is not None

        wait_for(lambda: logged("Event tap started"), 120, "the hot key listening")
        wait_for(lambda: logged("VAD system initialized"), 120, "the speech detector loading")
        wait_for(lambda: logged(r"Prewarmed model|Prewarm failed"), 120, "the model prewarm")
        lines = log_text().splitlines()
        print(f"start-up (from the process start, {len(lines)} log lines):")
        for pattern, what in [("Event tap started", "hot key listening"),
                              ("VAD system initialized", "speech detector loaded"),
                              ("Capture engine", "microphone primed"),
                              ("Prewarmed model", "model prewarmed")]:
            found = next((line for line in lines if re.search(pattern, line)), None)
            if found and log_time(found):
                print(f"  {what}: {log_time(found) - launched:.3f} s")

        if os.environ.get("SAYL_LATENCY_CLOSE_WINDOWS") == "1":
            # As a user who put the main window away: nothing of the application's is drawn
            # between dictations but the indicator.
            found = subprocess.run(["xdotool", "search", "--pid", str(sayl_process.pid),
                                    "--name", "^Sayl$"],
                                   env=session.env, capture_output=True, text=True).stdout
            for window in found.split():
                subprocess.run(["xdotool", "windowminimize", window], env=session.env,
                               stderr=subprocess.DEVNULL)
            time.sleep(1)

        text_file = work / "pasted.txt"
        read_ready, write_ready = os.pipe()
        session.start([str(test_window), str(text_file), str(write_ready)],
                      pass_fds=(write_ready,))
        os.close(write_ready)
        if not os.read(read_ready, 64).startswith(b"ready"):
            fail("the test window did not take the focus")

        latencies = []
        # Per round, the milliseconds from the release to each milestone, then to the paste.
        reached = []
        for round_number in range(1, rounds + 1):
            before = text_file.stat().st_mtime_ns if text_file.exists() else 0
            log_offset = len(log_text())
            subprocess.run(["xdotool", "keydown", RIGHT_ALT], env=session.env, check=True)
            # The recording starts within a moment; the speech itself begins a second in.
            time.sleep(0.5)
            subprocess.run(["paplay", "--device=testsink", str(speech)], env=session.env,
                           check=True)
            subprocess.run(["xdotool", "keyup", RIGHT_ALT], env=session.env, check=True)
            released = time.time()
            deadline = time.monotonic() + 30
            pasted = None
            while time.monotonic() < deadline:
                if text_file.exists() and text_file.stat().st_mtime_ns != before:
                    pasted = text_file.stat().st_mtime_ns / 1e9
                    break
                time.sleep(0.001)
            if pasted is None:
                print(log_text()[log_offset:], file=sys.stderr)
                fail(f"round {round_number}: nothing was pasted")
            latency = pasted - released
            latencies.append(latency)
            print(f"round {round_number}: key release to paste {latency * 1000:.0f} ms; "
                  "the log from the release (ms):")
            milestones = {}
            for line in log_text()[log_offset:].splitlines():
                at = log_time(line)
                if at is not None and released - 0.02 <= at <= pasted + 0.05:
                    print(f"  {(at - released) * 1000:+6.0f}  {line[24:]}")
                    for name, pattern in MILESTONES:
                        if pattern in line and name not in milestones:
                            milestones[name] = (at - released) * 1000
            milestones["pasted"] = latency * 1000
            reached.append(milestones)
            # Let the clipboard be given back and the application go idle before the next round.
            time.sleep(1.5)

        # Where the time goes: the median of each step, over the rounds whose log shows both ends.
        steps = [("key release", None)] + MILESTONES + [("pasted", None)]
        print("median time of each step (ms):")
        for (start, _), (end, _) in zip(steps, steps[1:]):
            spans = [milestones[end] - milestones.get(start, 0) for milestones in reached
                     if end in milestones and (start == "key release" or start in milestones)]
            if spans:
                print(f"  {start} -> {end}: {statistics.median(spans):.0f} "
                      f"({len(spans)} rounds)")

        median = statistics.median(latencies)
        print(f"key release to paste over {rounds} rounds: median {median * 1000:.0f} ms, "
              f"min {min(latencies) * 1000:.0f} ms, max {max(latencies) * 1000:.0f} ms "
              f"(aim: under {AIM_SECONDS * 1000:.0f} ms, the settle delay plus 50 ms)")
        return 0 if median <= AIM_SECONDS else 1
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main())
