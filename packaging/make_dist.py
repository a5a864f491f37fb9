#!/usr/bin/env python3
"""Makes the release artefacts in one directory: the Debian package of the Linux program, a
zip of the Windows program, a zip of the MS-DOS program, and SHA256SUMS.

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
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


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


def manual_as_text(man_page):
    """The manual page as plain text: no overstrike, no escape sequences."""
    done = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", f"-rLL={TEXT_WIDTH}n",
                           man_page], check=True,
                          stdout=subprocess.PIPE, env={"LC_ALL": "C", "PATH": os.environ["PATH"]})
    return done.stdout.decode("ascii")


def changes_as_text(text):
    """CHANGELOG.md as plain text: its paragraphs and list items wrapped to TEXT_WIDTH."""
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


def platform_readme(name, version, date):
    """doc/README.NAME.txt, the README of a platform's zip, with the version and date in."""
    text = read(os.path.join(SOURCE, "doc", f"README.{name}.txt"))
    return text.replace("@VERSION@", version).replace("@DATE@", date)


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


def debian_package(args, linux, architecture, strip, entries, epoch, out_dir):
    stage = tempfile.mkdtemp(prefix="square-deb-")
    try:
        def put(relative, data, mode):
            path = os.path.join(stage, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, mode)

        with open(linux, "rb") as f:
            put("usr/bin/square", f.read(), 0o755)
        subprocess.run([strip, "--strip-all", "--remove-section=.comment",
                        "--remove-section=.note", os.path.join(stage, "usr/bin/square")],
                       check=True)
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
    parser.add_argument("--version", required=True)
    parser.add_argument("--linux", required=True, action="append", metavar="ARCH=PROGRAM[=STRIP]",
                        help="a Linux program, its Debian architecture and its strip tool; "
                             "again for each architecture")
    parser.add_argument("--windows", required=True, help="square.exe")
    parser.add_argument("--dos", required=True, help="square.com")
    parser.add_argument("--man", required=True, help="the manual page, versioned")
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    entries = changelog_entries(read(os.path.join(SOURCE, "CHANGELOG.md")))
    version, date, _ = entries[0]
    if version != args.version:
        raise SystemExit(f"CHANGELOG.md names {version}, the project is {args.version}")
    epoch = calendar.timegm(tuple(int(x) for x in date.split("-")) + (0, 0, 0))

    if os.path.isdir(args.out):
        shutil.rmtree(args.out)
    os.makedirs(args.out)

    manual = manual_as_text(args.man)
    license_text = read(os.path.join(SOURCE, "LICENSE"))
    changes = changes_as_text(read(os.path.join(SOURCE, "CHANGELOG.md")))
    artefacts = []
    for linux in args.linux:
        architecture, program, *strip = linux.split("=")
        artefacts.append(debian_package(args, program, architecture, strip[0] if strip else "strip",
                                        entries, epoch, args.out))

    with open(args.windows, "rb") as f:
        exe = f.read()
    folder = f"square-{args.version}-windows-x86_64/"
    windows_zip = os.path.join(args.out, f"square-{args.version}-windows-x86_64.zip")
    write_zip(windows_zip, [(folder + "square.exe", exe, True),
                            (folder + "README.txt",
                             crlf(platform_readme("windows", version, date)), False),
                            (folder + "MANUAL.txt", crlf(manual), False),
                            (folder + "LICENSE.txt", crlf(license_text), False),
                            (folder + "CHANGELOG.txt", crlf(changes), False)], epoch)
    artefacts.append(windows_zip)

    with open(args.dos, "rb") as f:
        com = f.read()
    dos_zip = os.path.join(args.out, f"square-{args.version}-dos.zip")
    # Names of eight and three letters, upper case, as DOS has them.
    write_zip(dos_zip, [("SQUARE.COM", com, True),
                        ("README.TXT", crlf(platform_readme("dos", version, date)), False),
                        ("MANUAL.TXT", crlf(manual), False),
                        ("LICENSE.TXT", crlf(license_text), False),
                        ("CHANGES.TXT", crlf(changes), False)], epoch)
    artefacts.append(dos_zip)

    with open(os.path.join(args.out, "SHA256SUMS"), "w") as sums:
        for path in sorted(artefacts):
            sums.write(f"{digest(path, hashlib.sha256)}  {os.path.basename(path)}\n")
    for path in sorted(artefacts) + [os.path.join(args.out, "SHA256SUMS")]:
        print(f"{os.path.getsize(path):8d}  {os.path.relpath(path)}")


if __name__ == "__main__":
    main()
