#!/usr/bin/env python3
"""Set-up beside another package manager: packages that its run left with triggers to run count as
installed, set-up waits while a lock of dpkg or apt is held and goes on once it is let go, stops
with the holder's name when it is held too long, and a failed apt step while a lock is held says
so instead of blaming the network. The packages' states are dpkg's own, made by dpkg in a root of
the test's; the locks are real locks on dpkg's and apt's lock files, placed in the test's folder
through DPKG_ADMINDIR and APT_CONFIG as dpkg and apt read them.
"""
import os
import subprocess
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "testing"))
import test_program  # noqa: E402
from test_program import end_with_parent, limit, run  # noqa: E402

DOWNLOAD = HERE / "download.sh"
# Holds a write lock on the file named by its argument, as dpkg and apt take theirs, says so, and
# lets it go when its standard input ends.
HOLDER = """
import fcntl, sys
lock = open(sys.argv[1], "w")
fcntl.lockf(lock, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()
"""


def make_package(folder, name, control_files=(), files=()):
    tree = folder / name
    (tree / "DEBIAN").mkdir(parents=True)
    (tree / "DEBIAN/control").write_text(
        f"Package: {name}\nVersion: 1.0\nArchitecture: all\nMaintainer: Sayl <sayl@example.org>\n"
        "Description: a package of the test\n")
    for control, text in control_files:
        (tree / "DEBIAN" / control).write_text(text)
        (tree / "DEBIAN" / control).chmod(0o755)
    for path in files:
        (tree / path).parent.mkdir(parents=True, exist_ok=True)
        (tree / path).write_text("x")
    deb = folder / f"{name}.deb"
    built = run("dpkg-deb", "--root-owner-group", "--build", str(tree), str(deb))
    assert built.returncode == 0, built.stderr
    return deb


def let_go(holder):
    if not holder.stdin.closed:
        holder.stdin.close()
    holder.wait(timeout=limit())
    holder.stdout.close()


def dpkg(root, *arguments):
    done = run("dpkg", f"--root={root}", "--force-not-root", "--force-bad-path",
               "--force-script-chrootless", *arguments)
    assert done.returncode == 0, done.stderr


class SetupBesideAnotherPackageManager(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(os.environ["TMPDIR"]).parent / "work"
        cls.work.mkdir()
        # A root whose dpkg database holds a package in each state.
        cls.root = cls.work / "root"
        for database in ["info", "updates", "triggers"]:
            (cls.root / "var/lib/dpkg" / database).mkdir(parents=True)
        (cls.root / "var/lib/dpkg/status").touch()
        debs = cls.work / "debs"
        debs.mkdir()
        dpkg(cls.root, "--install", str(make_package(debs, "configured")))
        # A package interested in a folder, whose trigger another's install activates and a run
        # that has not ended yet leaves pending.
        dpkg(cls.root, "--install", str(make_package(
            debs, "watcher", [("triggers", "interest-noawait /usr/share/watched\n"),
                              ("postinst", "#!/bin/sh\nexit 0\n")])))
        dpkg(cls.root, "--no-triggers", "--install",
             str(make_package(debs, "feeder", files=["usr/share/watched/file"])))
        dpkg(cls.root, "--unpack", str(make_package(debs, "unpacked")))
        # dpkg's and apt's lock files in folders of the test's own.
        cls.admin = cls.work / "dpkg"
        cls.admin.mkdir()
        lists, archives = cls.work / "lists", cls.work / "archives"
        lists.mkdir()
        archives.mkdir()
        cls.locks = [cls.admin / "lock-frontend", cls.admin / "lock", lists / "lock",
                     archives / "lock"]
        for lock in cls.locks:
            lock.touch()
        apt_config = cls.work / "apt.conf"
        apt_config.write_text(f'Dir::State::lists "{lists}/";\nDir::Cache::archives "{archives}/";\n')
        # An apt-get that fails as one does when the lock is taken from under it.
        (cls.work / "bin").mkdir()
        (cls.work / "bin/apt-get").write_text("#!/bin/sh\necho 'E: Could not get lock' >&2\nexit 100\n")
        (cls.work / "bin/apt-get").chmod(0o755)
        cls.environment = {**os.environ, "DPKG_ADMINDIR": str(cls.admin),
                           "APT_CONFIG": str(apt_config),
                           "PATH": f"{cls.work / 'bin'}:{os.environ['PATH']}"}

    def setup_step(self, script, **environment):
        """A set-up step in bash, with the set-up's functions and the test's locks."""
        return subprocess.Popen(
            ["bash", "-c", f'set -euo pipefail; source "{DOWNLOAD}"; {script}'],
            env={**self.environment, **environment}, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, text=True, preexec_fn=end_with_parent)

    def hold(self, lock):
        """A process holding `lock`, and how set-up names it."""
        holder = subprocess.Popen([sys.executable, "-c", HOLDER, str(lock)], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True, preexec_fn=end_with_parent)
        self.addCleanup(let_go, holder)
        self.assertEqual(holder.stdout.readline(), "held\n")
        return holder, f"process {holder.pid} ({Path(f'/proc/{holder.pid}/comm').read_text().strip()})"

    def test_a_package_left_with_triggers_to_run_is_installed(self):
        cases = [("configured", True), ("watcher", True), ("feeder", True), ("unpacked", False),
                 ("never-installed", False)]
        states = run("dpkg-query", "-W", "-f=${Package} ${Status}\n",
                     env={**os.environ, "DPKG_ADMINDIR": str(self.root / "var/lib/dpkg")}).stdout
        self.assertIn("watcher install ok triggers-pending", states)
        for package, installed in cases:
            with self.subTest(package=package):
                step = self.setup_step(f"package_is_installed {package}",
                                       DPKG_ADMINDIR=str(self.root / "var/lib/dpkg"))
                step.communicate(timeout=limit())
                self.assertEqual(step.returncode == 0, installed)

    def test_set_up_waits_while_a_lock_is_held_and_goes_on_once_it_is_let_go(self):
        for lock in self.locks:
            with self.subTest(lock=lock.name, folder=lock.parent.name):
                holder, named = self.hold(lock)
                step = self.setup_step("wait_for_package_manager; echo went on")
                said = step.stdout.readline()
                self.assertIn(f"Another package manager is running ({named}); waiting for it to "
                              "finish", said)
                let_go(holder)
                rest, _ = step.communicate(timeout=limit())
                self.assertEqual((step.returncode, rest),
                                 (0, "[setup] The other package manager has finished\nwent on\n"))

    def test_set_up_goes_on_at_once_where_no_lock_is_held(self):
        step = self.setup_step("wait_for_package_manager; echo went on")
        said, _ = step.communicate(timeout=limit())
        self.assertEqual((step.returncode, said), (0, "went on\n"))

    def test_a_lock_held_past_the_wait_stops_set_up_naming_its_holder(self):
        _, named = self.hold(self.admin / "lock-frontend")
        step = self.setup_step("wait_for_package_manager; echo went on", SAYL_SETUP_LOCK_WAIT="1")
        said, _ = step.communicate(timeout=limit())
        self.assertEqual(step.returncode, 1, said)
        self.assertIn(f"FAILED: another package manager ({named}) is still running", said)
        self.assertNotIn("went on", said)

    def test_a_failed_apt_step_blames_the_lock_where_one_is_held_else_the_network(self):
        network = "Check that this machine reaches the Debian archive"
        lock = "Another package manager is running"
        for held, says, never in [(True, lock, network), (False, network, lock)]:
            with self.subTest(held=held):
                if held:
                    holder, named = self.hold(self.admin / "lock")
                step = self.setup_step(
                    'download "the Debian 12 package lists" "$DEBIAN_CHECK" apt-get update -qq')
                said, _ = step.communicate(timeout=limit())
                self.assertEqual(step.returncode, 1, said)
                self.assertIn("E: Could not get lock", said)
                self.assertIn(says, said)
                self.assertNotIn(never, said)
                if held:
                    self.assertIn(f"({named}) and holds the lock", said)
                    let_go(holder)


if __name__ == "__main__":
    test_program.own_session()
    with test_program.own_folder():
        unittest.main(verbosity=2)
