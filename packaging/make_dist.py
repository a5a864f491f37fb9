#!/usr/bin/env python3
"""Makes the release artefacts in one directory: for each Linux processor its Debian package,
its archive for any Linux and, for the processors Fedora and RHEL release for, its RPM; a zip
of the Windows program, a zip of the MS-DOS program, and SHA256SUMS.

Every artefact depends only on its inputs: each file carries the release date as its time,
the owner is root, the order of entries is fixed, and nothing of the build machine or the
build directory gets in. Two builds of the same sources give the same bytes."""

import argparse
import calendar
import gzip
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "cmake"))
import processors  # noqa: E402 (the table of Linux processors, beside its reader)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def changelog_entries(text):
    """[(version, date, [item, ...])] from CHANGELOG.md, newest first."""
    entries = []
    for match in re.finditer(r"^## (\S+) \((\d{4}-\d\d-\d\d)\)\n(.*?)(?=^## |\Z)", text,
                             re.M | re.S):
        items = [" ".join(item.split()) for item in
                 re.split(r"^- ", match.group(3), flags=re.M)[1:]]
        entries.append((match.group(1), match.group(2), items))
    return entries


def wrap(text, width, first, rest):
    lines, line = [], first
    for word in text.split():
        if len(line) + len(word) > width and line.strip():
            lines.append(line.rstrip())
            line = rest
        line += word + " "
    lines.append(line.rstrip())
    return "\n".join(lines)


def debian_changelog(entries, maintainer):
    parts = []
    for version, date, items in entries:
        when = subprocess.run(["date", "-u", "-R", "-d", date + " 00:00:00"], check=True,
                              stdout=subprocess.PIPE, text=True,
                              env={"LC_ALL": "C", "PATH": os.environ["PATH"]}).stdout.strip()
        body = "\n".join(wrap(item, 78, "  * ", "    ") for item in items)
        parts.append(f"square ({version}) unstable; urgency=medium\n\n{body}\n\n"
                     f" -- {maintainer}  {when}\n")
    return "\n".join(parts)


def digest(path, algorithm):
    with open(path, "rb") as f:
        return algorithm(f.read()).hexdigest()


def gzip_bytes(data):
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=0, filename="") as f:
        f.write(data)
    return out.getvalue()


# The texts in the zips are for a console of 80 columns: no line is longer than this.
TEXT_WIDTH = 79


def changes_of(text, version, date):
    """CHANGELOG.md as the files of `version` carry it: a release's without the "Unreleased"
    section, which it does not hold; a version past the release with that section as its own
    entry, headed by the version and its date (an entry that says so, if there is none)."""
    if "+" not in version:
        return re.sub(r"^## Unreleased\n.*?(?=^## |\Z)", "", text, flags=re.M | re.S)
    heading = f"## {version} ({date})"
    if re.search(r"^## Unreleased$", text, flags=re.M):
        return re.sub(r"^## Unreleased$", heading, text, count=1, flags=re.M)
    release = version.split("+")[0]
    return re.sub(r"^(?=## )", f"{heading}\n\n- Built from a tree past {release}, with no "
                  "change listed since.\n\n", text, count=1, flags=re.M)


def changes_as_text(text):
    """CHANGELOG.md as plain text (as changes_of gives it): its paragraphs and list items
    wrapped to TEXT_WIDTH."""
    blocks = []
    for block in re.split(r"\n\s*\n", text.strip()):
        if block.startswith("#"):
            blocks.append(block)
            continue
        items = re.split(r"^- ", block, flags=re.M)
        lines = [wrap(items[0], TEXT_WIDTH, "", "")] if items[0].strip() else []
        lines += [wrap(item, TEXT_WIDTH, "- ", "  ") for item in items[1:]]
        blocks.append("\n".join(lines))
    return "\n\n".join(blocks) + "\n"


# The Windows programs, by the processor of their zip's name: as their README's heading names it.
WINDOWS_PROCESSORS = {"x86_64": "64-bit", "i686": "32-bit"}


def platform_readme(name, version, date, processor=""):
    """packaging/NAME/README.txt, the README of a platform's archive, with the version, the
    date and the processor in (its heading's rule as long as the heading)."""
    text = read(os.path.join(SOURCE, "packaging", name, "README.txt"))
    heading, rule, rest = text.split("\n", 2)
    heading = heading.replace("@PROCESSOR@", processor)
    text = heading + "\n" + "=" * len(heading) + "\n" + rest
    return (text.replace("@VERSION@", version).replace("@DATE@", date)
            .replace("@PROCESSOR@", processor))


def stripped(program, strip):
    """The program as it ships: stripped by its processor's strip, with no comment or note."""
    work = tempfile.mkdtemp(prefix="square-strip-")
    try:
        path = os.path.join(work, "square")
        shutil.copyfile(program, path)
        subprocess.run([strip, "--strip-all", "--remove-section=.comment",
                        "--remove-section=.note", path], check=True)
        with open(path, "rb") as f:
            return f.read()
    finally:
        shutil.rmtree(work)


def linux_archive(args, program, processor, texts, epoch, out_dir):
    """square-VERSION-linux-NAME.tar.gz: one folder holding bin/square, its manual page, a
    README, the licence and the changes, every entry root's, of the release date, in a fixed
    order; gzip with no name or time of its own."""
    folder = f"square-{args.version}-linux-{processor.archive}"
    members = [("bin/square", program, 0o755),
               ("share/man/man1/square.1", texts["man"], 0o644),
               ("README", texts["readme"], 0o644),
               ("LICENSE", texts["license"], 0o644),
               ("CHANGELOG", texts["changes"], 0o644)]
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        def add(name, data=None, mode=0o755):
            info = tarfile.TarInfo(folder + name)
            info.mtime, info.uid, info.gid, info.uname, info.gname = epoch, 0, 0, "root", "root"
            info.mode = mode
            if data is None:
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            else:
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
        for directory in ("", "/bin", "/share", "/share/man", "/share/man/man1"):
            add(directory + "/")
        for name, data, mode in members:
            add("/" + name, data, mode)
    path = os.path.join(out_dir, folder + ".tar.gz")
    with open(path, "wb") as f:
        f.write(gzip_bytes(raw.getvalue()))
    return path


def rpm_changelog(entries, maintainer):
    parts = []
    for version, date, items in entries:
        day = time.strftime("%a %b %d %Y", time.strptime(date, "%Y-%m-%d"))
        parts.append(f"* {day} {maintainer} - {version}-1\n" +
                     "\n".join(wrap(item, 78, "- ", "  ") for item in items))
    return "\n\n".join(parts)


def rpm_package(args, program, processor, texts, entries, epoch, out_dir):
    """square-VERSION-1.ARCH.rpm, built by rpmbuild from packaging/rpm/square.spec.in with the
    program and its manual page as they ship, every time the release date's."""
    top = tempfile.mkdtemp(prefix="square-rpm-")
    try:
        sources = os.path.join(top, "SOURCES")
        os.makedirs(sources)
        for name, data in (("square", program), ("square.1.gz", gzip_bytes(texts["man"])),
                           ("LICENSE", texts["license"]), ("README", texts["rpm readme"])):
            with open(os.path.join(sources, name), "wb") as f:
                f.write(data)
        spec = (read(os.path.join(HERE, "rpm", "square.spec.in"))
                .replace("@VERSION@", args.version).replace("@MAINTAINER@", args.maintainer)
                .replace("@CHANGELOG@", rpm_changelog(entries, args.maintainer)))
        spec_path = os.path.join(top, "square.spec")
        with open(spec_path, "w") as f:
            f.write(spec)
        env = {"PATH": os.environ["PATH"], "LC_ALL": "C", "TZ": "UTC", "HOME": top,
               "SOURCE_DATE_EPOCH": str(epoch)}
        subprocess.run(["rpmbuild", "-bb", "--target", f"{processor.rpm}-linux",
                        "--define", f"_topdir {top}", spec_path], check=True, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        name = f"square-{args.version}-1.{processor.rpm}.rpm"
        path = os.path.join(out_dir, name)
        shutil.move(os.path.join(top, "RPMS", processor.rpm, name), path)
        return path
    finally:
        shutil.rmtree(top)


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def write_zip(path, members, epoch):
    """members: [(name in the archive, bytes, executable)], stored in that order."""
    stamp = tuple(time_fields(epoch))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name, data, executable in members:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below means what it says
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            archive.writestr(info, data)


def time_fields(epoch):
    t = time.gmtime(epoch)
    return t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec


def debian_package(args, program, architecture, entries, epoch, out_dir):
    stage = tempfile.mkdtemp(prefix="square-deb-")
    try:
        def put(relative, data, mode):
            path = os.path.join(stage, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, mode)

        put("usr/bin/square", program, 0o755)
        with open(args.man, "rb") as f:
            put("usr/share/man/man1/square.1.gz", gzip_bytes(f.read()), 0o644)
        doc = "usr/share/doc/square/"
        put(doc + "copyright", read(os.path.join(HERE, "debian", "copyright")).encode(), 0o644)
        put("usr/share/lintian/overrides/square",
            read(os.path.join(HERE, "debian", "lintian-overrides")).encode(), 0o644)
        put(doc + "changelog.gz",
            gzip_bytes(debian_changelog(entries, args.maintainer).encode()), 0o644)

        files = sorted(os.path.relpath(os.path.join(root, name), stage)
                       for root, _, names in os.walk(stage) for name in names)
        md5sums = "".join(f"{digest(os.path.join(stage, name), hashlib.md5)}  {name}\n"
                          for name in files)
        installed_kib = (sum(os.path.getsize(os.path.join(stage, name)) // 1024 + 1
                             for name in files))
        control = read(os.path.join(HERE, "debian", "control.in"))
        control = (control.replace("@VERSION@", args.version)
                   .replace("@ARCHITECTURE@", architecture)
                   .replace("@MAINTAINER@", args.maintainer)
                   .replace("@INSTALLED_SIZE@", str(installed_kib)))
        put("DEBIAN/control", control.encode(), 0o644)
        put("DEBIAN/md5sums", md5sums.encode(), 0o644)

        for root, dirs, names in os.walk(stage):
            for name in dirs:
                os.chmod(os.path.join(root, name), 0o755)
            for name in dirs + names:
                os.utime(os.path.join(root, name), (epoch, epoch), follow_symlinks=False)
        os.chmod(stage, 0o755)
        os.utime(stage, (epoch, epoch))
        deb = os.path.join(out_dir, f"square_{args.version}_{architecture}.deb")
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "-z9", "--threads-max=1",
                        "--build", stage, deb], check=True, env=env, stdout=subprocess.DEVNULL)
        return deb
    finally:
        shutil.rmtree(stage)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--version", required=True,
                        help="the release's, or one past it (tools/tree-version)")
    parser.add_argument("--date", required=True, help="the version's date, YYYY-MM-DD")
    parser.add_argument("--linux", required=True, action="append", metavar="ARCH=PROGRAM[=STRIP]",
                        help="a Linux program, its Debian architecture and its strip tool; "
                             "again for each architecture")
    parser.add_argument("--windows", required=True, action="append",
                        metavar="PROCESSOR=PROGRAM",
                        help="a square.exe and the processor it is for (x86_64, i686); again "
                             "for each")
    parser.add_argument("--dos", required=True, help="square.com")
    parser.add_argument("--man", required=True, help="the manual page, versioned")
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    version, date = args.version, args.date
    changelog = changes_of(read(os.path.join(SOURCE, "CHANGELOG.md")), version, date)
    entries = changelog_entries(changelog)
    if entries[0][:2] != (version, date):
        raise SystemExit(f"CHANGELOG.md begins with {entries[0][:2]}, not {version} {date}")
    epoch = calendar.timegm(tuple(int(x) for x in date.split("-")) + (0, 0, 0))

    if os.path.isdir(args.out):
        shutil.rmtree(args.out)
    os.makedirs(args.out)

    license_text = read(os.path.join(SOURCE, "LICENSE"))
    changes = changes_as_text(changelog)
    with open(args.man, "rb") as f:
        man_page = f.read()
    artefacts = []
    for linux in args.linux:
        architecture, program, *strip = linux.split("=")
        processor = processors.by("debian", architecture)
        shipped = stripped(program, strip[0] if strip else "strip")
        artefacts.append(debian_package(args, shipped, architecture, entries, epoch, args.out))
        texts = {"man": man_page, "license": license_text.encode(), "changes": changes.encode(),
                 "readme": platform_readme("archive", version, date, processor.archive).encode(),
                 "rpm readme": platform_readme("rpm", version, date, processor.rpm).encode()}
        artefacts.append(linux_archive(args, shipped, processor, texts, epoch, args.out))
        if processor.rpm != "-":
            artefacts.append(rpm_package(args, shipped, processor, texts, entries, epoch,
                                         args.out))

    for windows in args.windows:
        processor, program = windows.split("=")
        with open(program, "rb") as f:
            exe = f.read()
        folder = f"square-{args.version}-windows-{processor}/"
        windows_zip = os.path.join(args.out, f"square-{args.version}-windows-{processor}.zip")
        readme = platform_readme("windows", version, date, WINDOWS_PROCESSORS[processor])
        write_zip(windows_zip, [(folder + "square.exe", exe, True),
                                (folder + "README.txt", crlf(readme), False),
                                (folder + "LICENSE.txt", crlf(license_text), False),
                                (folder + "CHANGELOG.txt", crlf(changes), False)], epoch)
        artefacts.append(windows_zip)

    with open(args.dos, "rb") as f:
        com = f.read()
    dos_zip = os.path.join(args.out, f"square-{args.version}-dos.zip")
    # Names of eight and three letters, upper case, as DOS has them, in a folder of their own.
    write_zip(dos_zip, [("SQUARE/SQUARE.COM", com, True),
                        ("SQUARE/README.TXT", crlf(platform_readme("dos", version, date)), False),
                        ("SQUARE/LICENSE.TXT", crlf(license_text), False),
                        ("SQUARE/CHANGES.TXT", crlf(changes), False)], epoch)
    artefacts.append(dos_zip)

    with open(os.path.join(args.out, "SHA256SUMS"), "w") as sums:
        for path in sorted(artefacts):
            sums.write(f"{digest(path, hashlib.sha256)}  {os.path.basename(path)}\n")
    for path in sorted(artefacts) + [os.path.join(args.out, "SHA256SUMS")]:
        print(f"{os.path.getsize(path):8d}  {os.path.relpath(path)}")


if __name__ == "__main__":
    main()
