"""The release artefacts in DIST as a user gets them: the checksums, the Debian packages under
lintian and installed and removed by dpkg in a root of its own, the archives for any Linux
unpacked and run where no library can be found, the RPMs under rpmlint and installed in an
empty root, and the two zips with the programs and their documentation. VERSION is the
project's version; LINTIAN and RPMLINT the tools."""

import hashlib
import os
import re
import struct
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
import processors  # noqa: E402 (the table's reader is beside it)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "packaging"))
import make_dist  # noqa: E402 (what turns the changelog into each release's text)

DIST = os.environ["DIST"]
VERSION = os.environ["VERSION"]
LINTIAN = os.environ.get("LINTIAN", "lintian")
RPMLINT = os.environ.get("RPMLINT", "rpmlint")
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
VERSION_MARK = b"square " + VERSION.encode() + b"\0"

DEB = f"square_{VERSION}_amd64.deb"  # this machine's: installed in the test
# Each Debian architecture's program, from the table of Linux processors: ELF machine, class
# (1: 32-bit, 2: 64-bit), byte order (1: little-endian, 2: big-endian).
ELF = {p.debian: (int(p.elf), 1 if p.elf_class == "32" else 2, 1 if p.order == "little" else 2)
       for p in processors.PROCESSORS}
DEBS = [f"square_{VERSION}_{a}.deb" for a in ELF]
ARCHIVES = {p.debian: f"square-{VERSION}-linux-{p.archive}.tar.gz" for p in processors.PROCESSORS}
RPMS = {p.debian: f"square-{VERSION}-1.{p.rpm}.rpm" for p in processors.PROCESSORS
        if p.rpm != "-"}
# The most a stripped program may weigh.
PROGRAM_LIMIT = 16 * 1024
# Each Windows program's zip, by its processor, with the PE machine it is for.
WINDOWS_ZIPS = {f"square-{VERSION}-windows-{name}.zip": (name, machine)
                for name, machine in (("x86_64", 0x8664), ("i686", 0x14C))}
# The oldest Windows that has each kernel32 function the programs may import, as Microsoft's
# pages give it (XP, 5.1, for those older still), and the name of each such Windows. A program
# that imports another function fails the test until it is added here.
KERNEL32_SINCE = dict.fromkeys(
    ["CloseHandle", "CreateFileA", "DuplicateHandle", "EnterCriticalSection", "ExitProcess",
     "GetCurrentProcess", "GetCurrentThread", "GetFileType", "GetLastError", "GetStdHandle",
     "InitializeCriticalSection", "LeaveCriticalSection", "ReadFile", "SetConsoleCtrlHandler",
     "Sleep", "WriteFile"], (5, 1))
KERNEL32_SINCE["CancelSynchronousIo"] = (6, 0)
WINDOWS_NAMES = {(5, 1): "XP", (6, 0): "Vista"}
DOS_ZIP = f"square-{VERSION}-dos.zip"


def artefact(prefix):
    names = [n for n in os.listdir(DIST) if n.startswith(prefix)]
    assert len(names) == 1, f"one artefact named {prefix}*: {names}"
    return os.path.join(DIST, names[0])


def run(argv, **kwargs):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)


class Changelog(unittest.TestCase):
    TEXT = ("# Changes\n\nIntroduction.\n\n## Unreleased\n\n- Not yet shipped.\n\n"
            "## 1.2.0 (2027-01-02)\n\n- Shipped.\n")

    def test_an_unreleased_section_reaches_no_release(self):
        text = make_dist.changes_of(self.TEXT, "1.2.0", "2027-01-02")
        self.assertEqual(make_dist.changelog_entries(text), [("1.2.0", "2027-01-02", ["Shipped."])])
        self.assertEqual(make_dist.changes_as_text(text),
                         "# Changes\n\nIntroduction.\n\n## 1.2.0 (2027-01-02)\n\n- Shipped.\n")

    def test_a_version_past_the_release_carries_the_unreleased_section_as_its_own(self):
        text = make_dist.changes_of(self.TEXT, "1.2.0+3.gabc1234", "2027-01-09")
        self.assertEqual(make_dist.changelog_entries(text),
                         [("1.2.0+3.gabc1234", "2027-01-09", ["Not yet shipped."]),
                          ("1.2.0", "2027-01-02", ["Shipped."])])
        released = make_dist.changes_of(self.TEXT.replace("## Unreleased\n\n- Not yet shipped.\n\n",
                                                          ""), "1.2.0+1.gabc1234", "2027-01-03")
        self.assertEqual(make_dist.changelog_entries(released)[0],
                         ("1.2.0+1.gabc1234", "2027-01-03",
                          ["Built from a tree past 1.2.0, with no change listed since."]))


class TreeVersion(unittest.TestCase):
    """tools/tree-version in a small git tree of its own: the release commit, a commit past it,
    and copies without the history."""
    TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                        "tree-version")

    def git(self, tree, *arguments):
        env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.org",
                   GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.org",
                   GIT_AUTHOR_DATE="2027-01-03T12:00:00Z", GIT_COMMITTER_DATE="2027-01-03T23:30:00Z")
        return subprocess.run(["git", "-C", tree, *arguments], env=env, check=True,
                              stdout=subprocess.PIPE, text=True).stdout.strip()

    def version(self, tree):
        return subprocess.run(["sh", os.path.join(tree, "tools", "tree-version")], check=True,
                              stdout=subprocess.PIPE, text=True).stdout.strip()

    def make_tree(self, tree, changelog):
        os.makedirs(os.path.join(tree, "tools"), exist_ok=True)
        shutil.copy(self.TOOL, os.path.join(tree, "tools"))
        with open(os.path.join(tree, "CHANGELOG.md"), "w") as f:
            f.write(changelog)

    def test_the_release_commit_and_the_trees_past_it(self):
        with tempfile.TemporaryDirectory(prefix="square-version-") as work:
            tree = os.path.join(work, "tree")
            self.make_tree(tree, "# Changes\n\n## 1.0.0 (2026-11-01)\n\n- First.\n")
            self.git(work, "init", "-q", tree)
            self.git(tree, "add", ".")
            self.git(tree, "commit", "-qm", "Release 1.0.0")
            self.make_tree(tree, "# Changes\n\n## 1.2.0 (2027-01-02)\n\n- Shipped.\n\n"
                           "## 1.0.0 (2026-11-01)\n\n- First.\n")
            self.git(tree, "commit", "-qam", "Release 1.2.0")
            self.assertEqual(self.version(tree), "1.2.0 2027-01-02")
            self.make_tree(tree, self.changelog_past())
            self.git(tree, "commit", "-qam", "A change")
            self.git(tree, "commit", "-q", "--allow-empty", "-m", "Another")
            head = self.git(tree, "rev-parse", "--short=7", "HEAD")
            self.assertEqual(self.version(tree), f"1.2.0+2.g{head} 2027-01-03")
            # A copy without the history: as its copier wrote it, or only "past the release".
            copy = os.path.join(work, "copy")
            self.make_tree(copy, self.changelog_past())
            self.assertEqual(self.version(copy), "1.2.0+unreleased 2027-01-02")
            with open(os.path.join(copy, "tree-version"), "w") as f:
                f.write(self.version(tree) + "\n")
            self.assertEqual(self.version(copy), f"1.2.0+2.g{head} 2027-01-03")
            # A shallow clone lacks the release commit: it is not counted from its first.
            shallow = os.path.join(work, "shallow")
            self.git(work, "clone", "-q", "--depth", "1", f"file://{tree}", shallow)
            self.assertEqual(self.version(shallow), "1.2.0+unreleased 2027-01-02")

    def test_debian_and_rpm_order_the_versions_past_a_release(self):
        order = ["1.2.0", "1.2.0+1.gabc1234", "1.2.0+9.gfffffff", "1.2.0+10.g0000000", "1.2.1"]
        for older, newer in zip(order, order[1:]):
            with self.subTest(older=older, newer=newer):
                self.assertEqual(run(["dpkg", "--compare-versions", older, "lt", newer]).returncode,
                                 0)
                said = run(["rpm", "--eval", f'%{{lua: print(rpm.vercmp("{older}", "{newer}"))}}'])
                self.assertEqual(said.stdout.strip(), b"-1")

    def changelog_past(self):
        return ("# Changes\n\n## Unreleased\n\n- Coming.\n\n## 1.2.0 (2027-01-02)\n\n"
                "- Shipped.\n\n## 1.0.0 (2026-11-01)\n\n- First.\n")


class Checksums(unittest.TestCase):
    def test_sums_name_every_artefact_and_match(self):
        with open(os.path.join(DIST, "SHA256SUMS")) as f:
            sums = dict(reversed(line.split()) for line in f)
        self.assertEqual(sorted(sums), sorted(n for n in os.listdir(DIST) if n != "SHA256SUMS"))
        self.assertEqual(sorted(sums), sorted(DEBS + list(ARCHIVES.values()) +
                                              list(RPMS.values()) + list(WINDOWS_ZIPS) + [DOS_ZIP]))
        for name, digest in sums.items():
            with open(os.path.join(DIST, name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)


class DebianPackage(unittest.TestCase):
    def test_lintian_finds_nothing(self):
        for deb in DEBS:
            with self.subTest(deb):
                done = run([LINTIAN, "--fail-on", "error,warning,info,pedantic", "-I", "-E",
                            "--pedantic", artefact(deb)])
                report = [line for line in done.stdout.decode().splitlines()
                          if not line.startswith("running with root privileges")]
                self.assertEqual((done.returncode, report), (0, []))

    def test_control_names_the_version_and_architecture(self):
        for deb in DEBS:
            with self.subTest(deb):
                fields = run(["dpkg-deb", "--field", artefact(deb), "Version", "Architecture"],
                             check=True).stdout.decode()
                architecture = deb.rsplit("_", 1)[1].split(".")[0]
                self.assertEqual(fields.split(), ["Version:", VERSION, "Architecture:",
                                                  architecture])

    def test_each_program_is_for_its_architecture_and_small(self):
        for deb in DEBS:
            with self.subTest(deb):
                program = run(["sh", "-c", f"dpkg-deb --fsys-tarfile '{artefact(deb)}' | "
                               "tar -xO ./usr/bin/square"], check=True).stdout
                check_program(self, program, deb.rsplit("_", 1)[1].split(".")[0])

    def test_installs_runs_and_removes(self):
        with tempfile.TemporaryDirectory(prefix="square-dpkg-") as root:
            admin = os.path.join(root, "var", "lib", "dpkg")
            for sub in ("info", "updates"):
                os.makedirs(os.path.join(admin, sub))
            for name in ("status", "available"):
                open(os.path.join(admin, name), "w").close()
            dpkg = ["dpkg", f"--root={root}", "--log=/dev/null", "--force-not-root",
                    "--force-script-chrootless"]
            done = run(dpkg + ["--install", artefact(DEB)])
            self.assertEqual(done.returncode, 0, done.stdout.decode())
            program = os.path.join(root, "usr", "bin", "square")
            with open(program, "rb") as f:
                self.assertIn(VERSION_MARK, f.read())
            with tempfile.TemporaryDirectory() as work:
                with open(os.path.join(work, "input.txt"), "wb") as f:
                    f.write(b"12\r\n")
                self.assertEqual(run([program], cwd=work).returncode, 0)
                with open(os.path.join(work, "output.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"144")
            man = os.path.join(root, "usr", "share", "man", "man1", "square.1.gz")
            self.assertIn(f'"square {VERSION}"'.encode(), run(["zcat", man]).stdout)

            done = run(dpkg + ["--remove", "square"])
            self.assertEqual(done.returncode, 0, done.stdout.decode())
            left = [os.path.join(r, n) for r, _, names in os.walk(os.path.join(root, "usr"))
                    for n in names]
            self.assertEqual(left, [])


def check_program(test, program, architecture):
    """A program of the release: for its processor, small, with the version in it."""
    machine, elf_class, byte_order = ELF[architecture]
    test.assertEqual(program[:4], b"\x7fELF")
    test.assertEqual((program[4], program[5]), (elf_class, byte_order))
    order = "little" if byte_order == 1 else "big"
    test.assertEqual(int.from_bytes(program[18:20], order), machine)
    test.assertIn(VERSION_MARK, program)
    test.assertLessEqual(len(program), PROGRAM_LIMIT)


def run_alone(test, program, architecture):
    """Runs `program` on "12" where no library could be found: as root, in a root of its own
    that holds nothing but the program and input.txt; a program of another processor under its
    emulator, told of an empty root for libraries."""
    row = processors.by("debian", architecture)
    with tempfile.TemporaryDirectory(prefix="square-alone-") as root:
        shutil.copy(program, os.path.join(root, "square"))
        with open(os.path.join(root, "input.txt"), "wb") as f:
            f.write(b"12\r\n")
        # Each tool by its path, run with no environment at all.
        if row.tested == "native" and os.geteuid() == 0:
            done = run([shutil.which("chroot"), root, "/square"], cwd=root, env={})
        elif row.tested == "native":
            done = run([os.path.join(root, "square")], cwd=root, env={})
        else:
            cpu = [] if row.cpu == "-" else ["-cpu", row.cpu]
            with tempfile.TemporaryDirectory() as empty:
                done = run([shutil.which(row.qemu)] + cpu +
                           ["-L", empty, os.path.join(root, "square")], cwd=root, env={})
        test.assertEqual((done.returncode, done.stdout), (0, b""))
        with open(os.path.join(root, "output.txt"), "rb") as f:
            test.assertEqual(f.read(), b"144")


class LinuxArchives(unittest.TestCase):
    def test_each_holds_one_folder_with_the_program_and_its_documentation(self):
        for architecture, name in ARCHIVES.items():
            with self.subTest(name), tarfile.open(os.path.join(DIST, name)) as archive:
                folder = name[:-len(".tar.gz")]
                members = {m.name: m for m in archive.getmembers()}
                files = {"bin/square", "share/man/man1/square.1", "README", "LICENSE",
                         "CHANGELOG"}
                self.assertEqual({n for n, m in members.items() if m.isfile()},
                                 {f"{folder}/{f}" for f in files})
                self.assertTrue(all(n == folder or n.startswith(folder + "/") for n in members))
                self.assertTrue(all(m.uid == 0 and m.gid == 0 for m in members.values()))
                self.assertEqual(members[f"{folder}/bin/square"].mode, 0o755)
                program = archive.extractfile(f"{folder}/bin/square").read()
                check_program(self, program, architecture)
                readme = archive.extractfile(f"{folder}/README").read().decode("ascii")
                self.assertIsNone(re.search(r"@[A-Z]+@", readme))
                self.assertIn(f"Version {VERSION} (", readme)
                self.assertIn(processors.by("debian", architecture).archive, readme)
                self.assertEqual([line for line in readme.split("\n") if len(line) > 79], [])
                man = archive.extractfile(f"{folder}/share/man/man1/square.1").read()
                self.assertIn(f'"square {VERSION}"'.encode(), man)

    def test_the_readme_s_commands_install_the_program_for_oneself(self):
        # This machine's archive, by the README's own lines: unpacked, entered, installed under
        # a home of its own; the program then runs by its name.
        name = ARCHIVES[processors.by("preset", "default").debian]
        with tempfile.TemporaryDirectory(prefix="square-archive-") as home:
            with tarfile.open(os.path.join(DIST, name)) as archive:
                readme = archive.extractfile(f"{name[:-len('.tar.gz')]}/README").read().decode()
            shutil.copy(os.path.join(DIST, name), home)
            blocks = re.findall(r"(?:^    .*\S.*\n)+", readme.split("\nRunning it\n")[0], re.M)
            unpack, _, for_oneself = blocks[:3]
            script = (unpack + for_oneself).replace("\\\n", " ")
            done = run(["sh", "-e", "-c", script], cwd=home, env=dict(os.environ, HOME=home))
            self.assertEqual(done.returncode, 0, done.stdout.decode())
            work = os.path.join(home, "work")
            os.mkdir(work)
            with open(os.path.join(work, "input.txt"), "wb") as f:
                f.write(b"12")
            done = run([os.path.join(home, ".local", "bin", "square")], cwd=work)
            self.assertEqual(done.returncode, 0)
            self.assertTrue(os.path.isfile(
                os.path.join(home, ".local", "share", "man", "man1", "square.1")))
            with open(os.path.join(work, "output.txt"), "rb") as f:
                self.assertEqual(f.read(), b"144")

    def test_each_program_runs_where_no_library_can_be_found(self):
        for architecture, name in ARCHIVES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                with tarfile.open(os.path.join(DIST, name)) as archive:
                    archive.extractall(work)
                program = os.path.join(work, name[:-len(".tar.gz")], "bin", "square")
                run_alone(self, program, architecture)


class Rpms(unittest.TestCase):
    def test_rpmlint_finds_nothing(self):
        done = run([RPMLINT, "-c", os.path.join(ROOT, "packaging", "rpm", "rpmlint.toml")] +
                   [os.path.join(DIST, name) for name in RPMS.values()])
        self.assertEqual(done.returncode, 0, done.stdout.decode())
        self.assertIn(b"0 errors, 0 warnings", done.stdout)

    def test_each_installs_in_an_empty_root_and_its_program_runs(self):
        for architecture, name in RPMS.items():
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="square-rpm-") as root:
                rpm = ["rpm", "--root", root, "--dbpath", "/var/lib/rpm"]
                self.assertEqual(run(rpm + ["--initdb"]).returncode, 0)
                done = run(rpm + ["--install", "--nodeps", "--ignorearch",
                                  os.path.join(DIST, name)])
                self.assertEqual(done.returncode, 0, done.stdout.decode())
                listed = run(rpm + ["--query", "--list", "square"], check=True).stdout.split()
                self.assertEqual(sorted(listed), [b"/usr/bin/square",
                                                  b"/usr/share/doc/square/README",
                                                  b"/usr/share/licenses/square/LICENSE",
                                                  b"/usr/share/man/man1/square.1.gz"])
                # A README for the package's users, not the archive's.
                with open(os.path.join(root, "usr", "share", "doc", "square", "README")) as f:
                    readme = f.read()
                self.assertIn("dnf remove square", readme)
                self.assertNotIn("This archive", readme)
                program = os.path.join(root, "usr", "bin", "square")
                with open(program, "rb") as f:
                    check_program(self, f.read(), architecture)
                run_alone(self, program, architecture)
                self.assertEqual(run(rpm + ["--erase", "square"]).returncode, 0)
                self.assertFalse(os.path.exists(program))


def pe_facts(image):
    """What a PE image's headers say: its machine, the (major, minor) Windows versions it asks
    for (the system's and the subsystem's), the functions it imports from each DLL, and
    whether it still carries a COFF symbol table."""
    header = struct.unpack_from("<I", image, 0x3C)[0]
    assert image[header:header + 4] == b"PE\0\0"
    machine, sections = struct.unpack_from("<HH", image, header + 4)
    symbol_table, _, optional_size = struct.unpack_from("<IIH", image, header + 12)
    optional = header + 24
    wide = image[optional:optional + 2] == b"\x0b\x02"  # PE32+: 64-bit addresses
    system, _, subsystem = (struct.unpack_from("<HH", image, optional + at) for at in (40, 44, 48))
    directories = optional + (112 if wide else 96)
    import_rva = struct.unpack_from("<I", image, directories + 8)[0]
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            size, address, _, raw = struct.unpack_from("<IIII", image, table + 40 * i + 8)
            if address <= rva < address + size:
                return rva - address + raw
        raise AssertionError(f"RVA {rva:#x} in no section")

    def text(at):
        return image[at:image.index(b"\0", at)].decode()

    imports = {}
    descriptor = offset(import_rva)
    while struct.unpack_from("<5I", image, descriptor) != (0,) * 5:
        lookup, _, _, name, _ = struct.unpack_from("<5I", image, descriptor)
        functions = imports.setdefault(text(offset(name)), [])
        entry = offset(lookup)
        while True:
            value = struct.unpack_from("<Q" if wide else "<I", image, entry)[0]
            if value == 0:
                break
            assert value >> (63 if wide else 31) == 0, "an import by ordinal"
            functions.append(text(offset(value) + 2))  # after the hint
            entry += 8 if wide else 4
        descriptor += 20
    return {"machine": machine, "system": system, "subsystem": subsystem, "imports": imports,
            "symbols": symbol_table != 0}


class Zips(unittest.TestCase):
    def members(self, name):
        with zipfile.ZipFile(os.path.join(DIST, name)) as archive:
            self.assertIsNone(archive.testzip())
            return {info.filename: archive.read(info) for info in archive.infolist()}

    def check_text(self, members, names):
        """Plain text for a console of 80 columns: CR LF line ends, 79 columns at most."""
        for name in names:
            text = members[name]
            self.assertGreater(len(text), 100, name)
            self.assertNotIn(b"\x1b", text, name)  # no terminal escapes
            self.assertNotIn(b"\x08", text, name)  # no overstrike
            self.assertNotIn(b"\t", text, name)
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), f"{name}: CR LF lines")
            self.assertTrue(text.endswith(b"\r\n"), name)
            long_lines = [line for line in text.decode("ascii").split("\r\n") if len(line) > 79]
            self.assertEqual(long_lines, [], f"{name}: lines over 79 columns")

    def check_readme(self, readme, platform_words):
        """The README of a platform's zip: written for it, with the version and date in."""
        text = readme.decode("ascii")
        self.assertIn(f"Version {VERSION} (", text)
        self.assertIsNone(re.search(r"@[A-Z]+@", text))  # every placeholder filled in
        for word in platform_words:
            self.assertIn(word, text)
        for word in ("errno", "ENOENT", "/dev/", "```", "nohup"):  # nothing of Linux's
            self.assertNotIn(word, text)

    def test_windows_programs_with_their_documentation(self):
        for zip_name, (processor, machine) in WINDOWS_ZIPS.items():
            with self.subTest(zip_name):
                folder = f"square-{VERSION}-windows-{processor}/"
                members = self.members(zip_name)
                texts = ["README.txt", "LICENSE.txt", "CHANGELOG.txt"]
                self.assertEqual(sorted(members),
                                 sorted(folder + n for n in ["square.exe"] + texts))
                exe = members[folder + "square.exe"]
                self.assertTrue(exe.startswith(b"MZ"))
                self.assertIn(VERSION_MARK, exe)
                facts = pe_facts(exe)
                self.assertEqual(facts["machine"], machine)
                # Its own entry and no C run-time: KERNEL32 alone, and stripped.
                self.assertEqual(list(facts["imports"]), ["KERNEL32.dll"])
                self.assertFalse(facts["symbols"])
                self.assertNotIn(b".debug", exe)
                # The oldest Windows it asks for is the newest that its imports need, and the
                # one its README names.
                unknown = set(facts["imports"]["KERNEL32.dll"]) - set(KERNEL32_SINCE)
                self.assertEqual(unknown, set(), "imports with no known oldest Windows")
                oldest = max(KERNEL32_SINCE[f] for f in facts["imports"]["KERNEL32.dll"])
                self.assertEqual((facts["system"], facts["subsystem"]), (oldest, oldest))
                self.check_text(members, [folder + n for n in texts])
                readme = members[folder + "README.txt"]
                self.check_readme(readme, ["%ERRORLEVEL%", "$LASTEXITCODE", "PowerShell",
                                           "Ctrl-Break", "ERROR_SHARING_VIOLATION, 32",
                                           "ERROR_BROKEN_PIPE, 109",
                                           f"from {WINDOWS_NAMES[oldest]} on", *WINDOWS_ZIPS])

    def test_dos_program_with_names_of_eight_and_three(self):
        members = {name.split("/", 1)[1]: data for name, data in self.members(DOS_ZIP).items()
                   if name.startswith("SQUARE/")}
        self.assertEqual(sorted(members), ["CHANGES.TXT", "LICENSE.TXT", "README.TXT",
                                           "SQUARE.COM"])
        self.assertEqual(len(self.members(DOS_ZIP)), len(members), "one folder, SQUARE")
        for name in members:
            stem, extension = name.split(".")
            self.assertTrue(len(stem) <= 8 and len(extension) <= 3 and name.isupper(), name)
        self.assertIn(VERSION_MARK, members["SQUARE.COM"])
        self.assertLess(len(members["SQUARE.COM"]), 4096)
        self.check_text(members, ["CHANGES.TXT", "LICENSE.TXT", "README.TXT"])
        self.check_readme(members["README.TXT"],
                          ["IF ERRORLEVEL", "COMMAND.COM", "80386", "Ctrl-Break",
                           "Critical errors", "BREAK ON"])


if __name__ == "__main__":
    unittest.main()
