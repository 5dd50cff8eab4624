#!/usr/bin/env python3
"""What `cmake --install` and the Debian package put on a machine, checked with the tools that own
the formats: the installed files, the launcher entry (desktop-file-validate), the icons, the
manual page (man), the package's control fields and contents (dpkg-deb) and Debian's checks of it
(lintian), and the installed program running where no build or source tree can be reached; and
what `make uninstall` leaves.

    install_test.py BUILD_FOLDER SOURCE_FOLDER PREFIX PRIVATE_LIBDIR VERSION
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "testing"))
import test_program  # noqa: E402
from test_program import end_with_parent, run  # noqa: E402

BUILD, SOURCE, PREFIX, PRIVATE_LIBDIR, VERSION = (None,) * 5
# Whether the build carries a sanitizer's instrumentation, whose reports name source files.
INSTRUMENTED = False
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
# The Qt plugins and QML modules the program loads at run time, which no link names.
RUNTIME_PACKAGES = ["libqt6svg6", "qt6-qpa-plugins", "qml6-module-qtquick",
                    "qml6-module-qtquick-controls", "qml6-module-qt5compat-graphicaleffects"]
# What the program says when a resource it reads is missing.
MISSING_RESOURCE = re.compile(
    r"Missing sound resource|Failed to load sound|Model catalogue .* (could not be read|is not a "
    r"catalogue)|unable to find bundle")


def files_under(root):
    return sorted(str(path.relative_to(root)) for path in Path(root).rglob("*")
                  if path.is_file() or path.is_symlink())


def everything_under(root):
    """Each file and folder under `root`, with the text of each file."""
    return {str(path.relative_to(root)): None if path.is_dir() else path.read_bytes()
            for path in Path(root).rglob("*")}


def expected_files():
    """The files an install puts under its prefix, from the source tree they come from."""
    files = ["bin/sayl", f"{PRIVATE_LIBDIR}/libonnxruntime.so.1",
             f"{PRIVATE_LIBDIR}/libyyjson.so.0", "share/applications/sayl.desktop",
             "share/icons/hicolor/scalable/apps/sayl.svg",
             "share/icons/hicolor/symbolic/apps/sayl-symbolic.svg",
             "share/sayl/models/catalogue.json", "share/man/man1/sayl.1.gz",
             "share/doc/sayl/copyright", "share/doc/sayl/changelog.gz"]
    files += [f"share/icons/hicolor/{size}x{size}/apps/sayl.png" for size in ICON_SIZES]
    sounds = Path(SOURCE) / "resources" / "sounds"
    files += [f"share/sayl/sounds/{path.relative_to(sounds)}" for path in sounds.rglob("*.wav")]
    bundle = Path(SOURCE) / "engine" / "resources"
    files += [f"share/sayl/Corvane_Corvane.bundle/{path.name}" for path in bundle.iterdir()
              if path.name != "README.md"]
    return sorted(files)


def desktop_entry(path):
    entry = {}
    for line in Path(path).read_text().splitlines():
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key] = value
    return entry


def png_size(path):
    header = Path(path).read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    return struct.unpack(">II", header[16:24])


def can_hide_folders():
    return (shutil.which("unshare") is not None
            and run("unshare", "--map-root-user", "--mount", "true").returncode == 0)


def hiding(folders, command):
    """`command` in a mount namespace of its own where each of `folders` is an empty folder."""
    if not folders:
        return command
    mounts = " && ".join(f"mount -t tmpfs none '{folder}'" for folder in folders)
    return ["unshare", "--map-root-user", "--mount", "sh", "-c", f'{mounts} && exec "$@"', "sh",
            *command]


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1280x800x24"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=end_with_parent)
    os.close(write_end)
    with os.fdopen(read_end) as reported:
        display = reported.readline().strip()
    if not display:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, f":{display}"


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=test_program.limit())
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# What every `cmake --install` writes into the build folder: CMake's manifest and the record that
# `make uninstall` reads; and the manifest of the package's own component.
INSTALL_RECORDS = ["install_manifest.txt", "install_record.txt", "install_manifest_sayl.txt"]


def read_records():
    return {name: (Path(BUILD) / name).read_bytes() if (Path(BUILD) / name).exists() else None
            for name in INSTALL_RECORDS}


def write_records(records):
    for name, text in records.items():
        if text is None:
            (Path(BUILD) / name).unlink(missing_ok=True)
        else:
            (Path(BUILD) / name).write_bytes(text)


def install(destdir):
    return run("cmake", "--install", BUILD, env={**os.environ, "DESTDIR": str(destdir)})


def uninstall():
    """`make uninstall` of the build folder."""
    return run("make", "-C", SOURCE, f"BUILD_DIR={BUILD}", "uninstall")


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(os.environ["TMPDIR"]).parent / "work"
        cls.work.mkdir()
        # The user's own `make install` keeps its records, also when a step below fails.
        cls.addClassCleanup(write_records, read_records())
        cls.destdir = cls.work / "destdir"
        cls.installed = cls.destdir / PREFIX.lstrip("/")
        cls.install_run = install(cls.destdir)
        cls.installed_records = read_records()
        # As `make package` runs it.
        cls.package_run = run("cpack", "--config", str(Path(BUILD) / "CPackConfig.cmake"), "-B",
                              str(cls.work / "package"), cwd=SOURCE)
        cls.packaged_records = read_records()
        packages = list((cls.work / "package").glob("sayl_*.deb"))
        cls.package = packages[0] if len(packages) == 1 else None

    def setUp(self):
        self.assertEqual(self.install_run.returncode, 0, self.install_run.stderr)

    def test_installs_the_program_its_private_libraries_resources_entry_and_icons(self):
        self.assertEqual(files_under(self.installed), expected_files())

    def test_uninstall_takes_away_all_the_install_put_there_and_nothing_else(self):
        destdir = self.work / "uninstalled"
        prefix = destdir / PREFIX.lstrip("/")
        # What was there before: a folder the install writes into, holding another program's
        # entry, and an empty one.
        (prefix / "share/applications").mkdir(parents=True)
        (prefix / "share/applications/other.desktop").write_text("[Desktop Entry]\n")
        (prefix / "bin").mkdir()
        before = everything_under(destdir)
        # Installed twice, as over an earlier install.
        for _ in range(2):
            installed = install(destdir)
            self.assertEqual(installed.returncode, 0, installed.stderr)
        self.assertEqual(set(files_under(prefix)) - {"share/applications/other.desktop"},
                         set(expected_files()))

        removed = uninstall()
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertEqual(everything_under(destdir), before)
        self.assertFalse((Path(BUILD) / "install_record.txt").exists())
        again = uninstall()
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("Nothing to remove", again.stdout)

    def test_uninstall_keeps_a_folder_that_holds_what_sayl_did_not_put_there(self):
        destdir = self.work / "kept"
        prefix = destdir / PREFIX.lstrip("/")
        self.assertEqual(install(destdir).returncode, 0)
        (prefix / "share/sayl/notes.txt").write_text("the user's own")

        removed = uninstall()
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertEqual(files_under(destdir), [f"{PREFIX.lstrip('/')}/share/sayl/notes.txt"])
        self.assertIn(f"Keeping: {prefix / 'share/sayl'}", removed.stdout)

    def test_packaging_leaves_the_records_of_make_install_alone(self):
        self.assertEqual(self.package_run.returncode, 0, self.package_run.stdout)
        self.assertIsNotNone(self.installed_records["install_record.txt"])
        for record in ["install_manifest.txt", "install_record.txt"]:
            with self.subTest(record=record):
                self.assertEqual(self.packaged_records[record], self.installed_records[record])

    def test_the_installed_program_names_no_folder_of_the_build_machine(self):
        if INSTRUMENTED:
            self.skipTest("a sanitizer's instrumentation names every source file for its reports")
        program = (self.installed / "bin/sayl").read_bytes()
        for tree in {str(Path(SOURCE).resolve()), str(Path(BUILD).resolve())}:
            with self.subTest(tree=tree):
                self.assertFalse(tree.encode() in program, f"the program names {tree}")

    def test_the_manual_page_reads_without_warnings_and_gives_the_help_s_lists(self):
        page = self.installed / "share/man/man1/sayl.1.gz"
        rendered = run("man", "--warnings", "-l", "-Tutf8", str(page),
                       env={**os.environ, "MANWIDTH": "80", "LC_ALL": "C.UTF-8"})
        self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))
        # As a reader sees it: without the terminal's bold, with plain hyphens.
        text = re.sub(r".\x08", "", rendered.stdout).replace("\u2010", "-").replace("\u2212", "-")
        usage = run(str(self.installed / "bin/sayl"), "--help").stdout
        for section in ["Options", "Environment"]:
            listed = usage.partition(f"\n{section}:\n")[2].partition("\n\n")[0]
            for name in re.findall(r"^  (\S+(?:, \S+)*)", listed, re.MULTILINE):
                with self.subTest(name=name):
                    self.assertIn(name, text)

    def test_the_program_finds_its_private_libraries_through_its_run_path(self):
        dynamic = run("readelf", "--dynamic", str(self.installed / "bin/sayl")).stdout
        self.assertIn(f"[$ORIGIN/../{PRIVATE_LIBDIR}]", dynamic)
        self.assertNotIn(BUILD, dynamic)

    def test_the_launcher_entry_passes_the_validator_and_names_the_installed_program(self):
        path = self.installed / "share/applications/sayl.desktop"
        validation = run("desktop-file-validate", str(path))
        self.assertEqual((validation.returncode, validation.stdout + validation.stderr), (0, ""))
        entry = desktop_entry(path)
        self.assertEqual(entry["Exec"], f"{PREFIX}/bin/sayl")
        self.assertEqual(entry["Icon"], "sayl")
        self.assertEqual(entry["StartupWMClass"], "Sayl")
        self.assertEqual(entry["Name"], "Sayl")
        self.assertTrue(entry["Comment"])
        self.assertIn("Utility;", entry["Categories"])

    def test_a_prefix_the_exec_line_must_quote_is_quoted(self):
        destdir = self.work / "quoted"
        prefix = "/opt/Sayl 100%"
        installed = run("cmake", "--install", BUILD, "--prefix", prefix,
                        env={**os.environ, "DESTDIR": str(destdir)})
        self.assertEqual(installed.returncode, 0, installed.stderr)
        path = destdir / prefix.lstrip("/") / "share/applications/sayl.desktop"
        validation = run("desktop-file-validate", str(path))
        self.assertEqual((validation.returncode, validation.stdout + validation.stderr), (0, ""))
        self.assertEqual(desktop_entry(path)["Exec"], '"/opt/Sayl 100%%/bin/sayl"')

    def test_the_icons_have_their_sizes_and_the_scalable_one_is_svg(self):
        icons = self.installed / "share/icons/hicolor"
        for size in ICON_SIZES:
            with self.subTest(size=size):
                self.assertEqual(png_size(icons / f"{size}x{size}/apps/sayl.png"), (size, size))
        svg = ElementTree.parse(icons / "scalable/apps/sayl.svg").getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
        self.assertIn("viewBox", svg.attrib)

    def test_the_symbolic_icon_is_bars_of_one_grey_on_the_16_pixel_grid(self):
        # A panel recolours a symbolic icon whole: it holds shapes of one fill and nothing else,
        # on whole pixels of the 16 it is drawn at.
        svg = ElementTree.parse(
            self.installed / "share/icons/hicolor/symbolic/apps/sayl-symbolic.svg").getroot()
        self.assertEqual((svg.get("width"), svg.get("height"), svg.get("viewBox")),
                         ("16", "16", "0 0 16 16"))
        self.assertLessEqual({element.tag.rpartition("}")[2] for element in svg.iter()},
                             {"svg", "g", "rect"})
        self.assertEqual({e.get("fill") for e in svg.iter() if e.get("fill")}, {"#bebebe"})
        bars = list(svg.iter("{http://www.w3.org/2000/svg}rect"))
        self.assertTrue(bars)
        for bar in bars:
            with self.subTest(bar=bar.attrib):
                self.assertNotIn("stroke", bar.attrib)
                self.assertTrue(all(bar.get(edge).isdigit()
                                    for edge in ["x", "y", "width", "height"]))

    def hidden_trees(self):
        """The folders to hide from the installed program; none where it cannot be done, which
        leaves the run to show only that the installed program reads nothing it cannot find."""
        trees = {Path(SOURCE).resolve(), Path(BUILD).resolve()}
        # A build folder inside the source tree goes with it.
        folders = [tree for tree in trees if not any(other in tree.parents for other in trees)]
        if not can_hide_folders() or any(f in self.work.resolve().parents for f in folders):
            print("note: the build and source trees stay in sight of the installed program here "
                  "(no mount namespace, or the temporary folder lies inside them)", file=sys.stderr)
            return []
        return [str(folder) for folder in folders]

    def test_the_installed_program_runs_without_the_build_and_source_trees(self):
        program = str(self.installed / "bin/sayl")
        folders = self.hidden_trees()
        version = run(*hiding(folders, ["env", "-i", program, "--version"]))
        self.assertEqual((version.returncode, version.stdout), (0, f"Sayl {VERSION}\n"),
                         version.stderr)
        libraries = run(*hiding(folders, ["ldd", program])).stdout
        for library in ["libonnxruntime.so.1", "libyyjson.so.0"]:
            with self.subTest(library=library):
                self.assertRegex(libraries, rf"{library} => \S*/bin/\.\./{PRIVATE_LIBDIR}/{library}")

    def test_the_installed_program_starts_on_a_display_without_the_trees(self):
        folders = self.hidden_trees()
        home = self.work / "home"
        runtime = home / "runtime"
        runtime.mkdir(parents=True)
        runtime.chmod(0o700)
        server, display = start_xvfb()
        self.addCleanup(stop, server)
        environment = {"PATH": "/usr/bin:/bin", "HOME": str(home), "XDG_RUNTIME_DIR": str(runtime),
                       "DISPLAY": display, "SAYL_LOG_STDERR": "1", "LANG": "C.UTF-8"}
        log_path = self.work / "sayl.log"
        with open(log_path, "w") as log:
            sayl = subprocess.Popen(
                hiding(folders, [str(self.installed / "bin/sayl")]), env=environment,
                stdout=log, stderr=subprocess.STDOUT, preexec_fn=end_with_parent)
        self.addCleanup(stop, sayl)

        # Its window, by the class the launcher entry's StartupWMClass names for docks to group it
        # by, and the start-up's last step, once the catalogue is read.
        window_class = desktop_entry(self.installed / "share/applications/sayl.desktop")[
            "StartupWMClass"]

        def window_shown():
            return run("xdotool", "search", "--onlyvisible", "--class", f"^{window_class}$",
                       env={**os.environ, "DISPLAY": display}).returncode == 0

        def started():
            return "Prewarm skipped" in log_path.read_text() and window_shown()

        deadline = time.monotonic() + test_program.limit()
        while not (up := started()) and time.monotonic() < deadline:
            self.assertIsNone(sayl.poll(), log_path.read_text())
            time.sleep(0.05)
        stop(sayl)
        said = log_path.read_text()
        self.assertTrue(up, f"no window of the class Sayl, or no end of the start-up:\n{said}")
        self.assertIsNone(MISSING_RESOURCE.search(said), said)
        # Told apart from a package's copy and a build folder's as it runs.
        self.assertIn('Updates: This copy of Sayl was installed from its source code with "make '
                      'install"', said)

    def package_fields(self):
        self.assertEqual(self.package_run.returncode, 0, self.package_run.stdout)
        self.assertIsNotNone(self.package)
        fields = {}
        for name in ["Package", "Version", "Architecture", "Maintainer", "Section", "Depends",
                     "Description"]:
            fields[name] = run("dpkg-deb", "--field", str(self.package), name).stdout.strip()
        return fields

    def test_the_package_names_itself_and_depends_on_what_the_program_loads(self):
        fields = self.package_fields()
        architecture = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]),
                         ("sayl", VERSION, architecture))
        self.assertEqual(fields["Section"], "sound")
        self.assertRegex(fields["Maintainer"], r"^[^<]+ <[^>]+>$")
        self.assertTrue(fields["Description"].startswith("On-device dictation"))
        depends = [part.strip().split(" ")[0] for part in fields["Depends"].split(",")]
        for package in ["libqt6core6", "libqt6quick6", "libpulse0", "libc6"] + RUNTIME_PACKAGES:
            with self.subTest(package=package):
                self.assertIn(package, depends)
        # The private libraries travel inside the package.
        self.assertEqual([p for p in depends if "onnxruntime" in p or "yyjson" in p], [])

    def test_the_package_holds_what_the_install_puts_under_usr(self):
        self.package_fields()
        listing = run("dpkg-deb", "--contents", str(self.package)).stdout.splitlines()
        packaged = sorted(line.split()[-1][len("./usr/"):] for line in listing
                          if not line.startswith("d"))
        self.assertEqual(packaged, expected_files())
        unpacked = self.work / "unpacked"
        self.assertEqual(run("dpkg-deb", "--extract", str(self.package), str(unpacked)).returncode,
                         0)
        entry = unpacked / "usr/share/applications/sayl.desktop"
        self.assertEqual(run("desktop-file-validate", str(entry)).returncode, 0)
        self.assertEqual(desktop_entry(entry)["Exec"], "/usr/bin/sayl")

    def test_the_package_passes_debians_own_checks(self):
        # Stripped, with its copyright file, changelog and manual page, no maintainer script
        # running ldconfig for libraries outside the linker's path, a description that fits.
        self.package_fields()
        checked = run("lintian", str(self.package))
        said = [line for line in checked.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(said, [], checked.stdout + checked.stderr)
        control = run("dpkg-deb", "--info", str(self.package)).stdout
        for script in ["preinst", "postinst", "prerm", "postrm", "triggers"]:
            with self.subTest(script=script):
                self.assertNotRegex(control, rf"\b{script}\b")


if __name__ == "__main__":
    BUILD, SOURCE, PREFIX, PRIVATE_LIBDIR, VERSION = sys.argv[1:6]
    INSTRUMENTED = sys.argv[6] == "instrumented"
    test_program.own_session()
    # Whatever the test and its tools make goes with the test, also when it fails or times out;
    # a run that SIGKILL ended, the next test program sweeps away.
    with test_program.own_folder():
        unittest.main(argv=sys.argv[:1], verbosity=2)
