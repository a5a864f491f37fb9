#!/usr/bin/env python3
"""Checks the tables of exit statuses that users read against the tests' table of errors
(tests/cases/errors.cases): in README.md and the manual page every errno a status's row names
becomes that status, whatever the request, and every errno with a code of its own is named;
in the Windows users' README every "ERROR_NAME, number" becomes its row's status. Prints each
disagreement; exits 1 if there is any.

    python3 tests/repo_checks/check_status_tables.py SOURCE_DIR"""

import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
sys.path.insert(0, os.path.join(ROOT, "tests", "lib"))
import host_errors  # noqa: E402 (the shared test modules' reader of the table)

GENERAL_FAILURE = 31


def read(*path):
    with open(os.path.join(ROOT, *path)) as f:
        return f.read()


def readme_rows():
    """{statuses heading: text} of README.md's table "| status | meaning | host error on
    Linux |"."""
    rows, inside = {}, False
    for line in read("README.md").split("\n"):
        if line == "| status | meaning | host error on Linux |":
            inside = True
        elif inside and not line:
            break
        elif inside:
            match = re.match(r"^\| (\d[\d /]*) \|[^|]*\| *([^|]*?) *\|$", line)
            if match:
                rows[match.group(1)] = match.group(2)
    return rows


def manual_rows():
    """{statuses heading: text} of the manual page's EXIT STATUS section (".B 2, 3")."""
    rows, inside, status = {}, False, None
    for line in read("doc", "square.1.in").split("\n"):
        if line.startswith(".SH"):
            if inside:
                break
            inside = line == '.SH "EXIT STATUS"'
        elif not inside or line in (".TP", ".PP"):
            continue
        elif re.match(r"^\.B (\d[\d, ]*)$", line):
            status = line[3:]
            rows[status] = ""
        elif status is not None:
            rows[status] += " " + line
    return rows


def check_errno_names(rows, document):
    wrong, named = [], set()
    table = [(error, code) for host, error, _, code, _ in host_errors.ROWS if host == "posix"]
    for heading, text in rows.items():
        statuses = {int(n) for n in re.findall(r"\d+", heading)}
        for name in re.findall(r"\bE[A-Z]{2,}\b", text):
            codes = {code for error, code in table if error == name}
            if not codes:
                wrong.append(f"{document} names {name}, which the table of errors has not")
            for code in codes - statuses:
                wrong.append(f"{document}: {name} under status {heading}, but it becomes {code}")
            named.add(name)
    for error, code in table:
        if code != GENERAL_FAILURE and error not in named:
            wrong.append(f"{document} does not name {error} ({code})")
    if len(rows) < 12:
        wrong.append(f"{document}: a table of {len(rows)} statuses, too few to be the table")
    return wrong


def check_windows_readme():
    wrong, rows, status = [], {}, None
    text = read("packaging", "windows", "README.txt").split("\n")
    start = next(i for i, line in enumerate(text) if line.startswith("Status  Meaning"))
    for line in text[start + 1:]:
        if not line:
            break
        match = re.match(r"^ {0,5}(\d{1,3})  (.*)", line)
        if match:
            status = int(match.group(1))
            rows[status] = match.group(2)
        elif re.match(r"^ {8}\S", line) and status is not None:
            rows[status] += " " + line.strip()
    named = 0
    for status, row in rows.items():
        for name, number in re.findall(r"(ERROR_[A-Z_]+), (\d+)", row):
            named += 1
            try:
                code = host_errors.code_of("win32", number)
            except KeyError:
                wrong.append(f"the Windows README names {name}, {number}, which the table of "
                             "errors has not")
                continue
            if code != status:
                wrong.append(f"the Windows README: {name} under status {status}, but it "
                             f"becomes {code}")
    if len(rows) < 15 or named < 20:
        wrong.append(f"the Windows README: {len(rows)} statuses naming {named} errors, too few")
    return wrong


def main():
    wrong = (check_errno_names(readme_rows(), "README.md") +
             check_errno_names(manual_rows(), "the manual page") + check_windows_readme())
    for line in wrong:
        print(line)
    print(f"{len(wrong)} disagreements")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
