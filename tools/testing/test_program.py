"""What the Python tests share with the C++ test programs: limits that grow with
SAYL_TEST_TIMEOUT_FACTOR and the machine's load, tools run so that they end with the test, and a
folder of the test's own, named and locked as the C++ test programs name theirs
(platform/testing/abandoned_program_folders.h), so that the next test program removes what a test
ended by SIGKILL left; every tool the test runs keeps its temporary files in there (TMPDIR).

    with test_program.own_folder():   # TMPDIR points into it until the test ends
        done = test_program.run("cpack", ...)
"""
import contextlib
import ctypes
import fcntl
import os
import secrets
import shutil
import signal
import string
import subprocess
import tempfile
from pathlib import Path

# How long a step may take, on an idle machine of a plain build, before the test gives up on it:
# far above what it needs.
BASE_LIMIT = 120
PR_SET_PDEATHSIG = 1


def timeout_factor():
    """SAYL_TEST_TIMEOUT_FACTOR, which CTest sets from the build's; 1 where it is no whole number
    of at least 1."""
    text = os.environ.get("SAYL_TEST_TIMEOUT_FACTOR", "1")
    return int(text) if text.isdigit() and int(text) >= 1 else 1


def limit():
    """The limit of a step started now: the base limit times the build's factor, and times how
    much more work than CPUs the machine has, since beside other work a step takes longer."""
    load = os.getloadavg()[0] / (os.cpu_count() or 1)
    return BASE_LIMIT * timeout_factor() * max(1.0, load)


def own_session():
    """Puts the test in a session of its own, ending with ctest (SIGTERM when it goes), as the C++
    test programs are (platform/testing/session_of_its_own.h): where the kernel shares the
    processors between sessions first, the tests of a parallel run would otherwise share the one
    share of ctest's session beside busy programs of other sessions."""
    parent = os.getppid()
    if os.getsid(0) != os.getpid():
        os.setsid()
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    if os.getppid() != parent:
        os.kill(os.getpid(), signal.SIGTERM)


def end_with_parent():
    """For preexec_fn: the tool gets SIGTERM when the test goes."""
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def run(*command, **options):
    """Runs `command` with its output captured, in a process group of its own, tied to the test.
    Past the step's limit the whole group is ended (what the tool started, too, which would
    otherwise write on into a folder that is going) and subprocess.TimeoutExpired raised."""
    seconds = limit()
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          process_group=0, preexec_fn=end_with_parent, **options) as process:
        try:
            stdout, stderr = process.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            raise
    return subprocess.CompletedProcess(command, process.returncode, stdout, stderr)


def _start_time():
    """When this process started, in clock ticks since boot, as the kernel counts it."""
    stat = Path("/proc/self/stat").read_text()
    return stat[stat.rindex(")") + 2:].split()[19]


def _make_folder(parent):
    """A new private folder in `parent` named "sayl-test-program-<pid>-<start>-" and six random
    characters."""
    characters = string.ascii_letters + string.digits
    while True:
        suffix = "".join(secrets.choice(characters) for _ in range(6))
        folder = Path(parent) / f"sayl-test-program-{os.getpid()}-{_start_time()}-{suffix}"
        try:
            folder.mkdir(mode=0o700)
            return folder
        except FileExistsError:
            continue


def _end_on(signal_number, _frame):
    raise SystemExit(128 + signal_number)


@contextlib.contextmanager
def own_folder():
    """The test's own folder, with TMPDIR (the tools' and Python's) pointing into it, removed
    when the block ends, also when SIGTERM or SIGINT end the test."""
    folder = _make_folder(tempfile.gettempdir())
    hold = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(hold, fcntl.LOCK_EX | fcntl.LOCK_NB)
    temporary = folder / "tmp"
    temporary.mkdir()
    saved = {name: signal.signal(name, _end_on) for name in (signal.SIGTERM, signal.SIGINT)}
    tmpdir = os.environ.get("TMPDIR")
    os.environ["TMPDIR"] = str(temporary)
    tempfile.tempdir = None
    try:
        yield folder
    finally:
        for name, handler in saved.items():
            signal.signal(name, handler)
        if tmpdir is None:
            os.environ.pop("TMPDIR")
        else:
            os.environ["TMPDIR"] = tmpdir
        tempfile.tempdir = None
        shutil.rmtree(folder, ignore_errors=True)
        os.close(hold)
