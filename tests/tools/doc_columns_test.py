#!/usr/bin/env python3
"""Checks the user guide's column tables and JSON member lists against the program's outputs.

Each table of doc/guide.md preceded by `<!-- columns: KEY -->` or `<!-- members: KEY -->` lists,
in the backquoted names of its first column, the columns or JSON members of one output (KEY
below). The test runs this build on the examples, takes the header of that output (or every
member path of its JSON, arrays written `[]`) and reports a column the table does not name and a
name the output does not have. `a{b,c}` in a name stands for `ab` and `ac`, as in the shell. It
also checks that CITATION.cff gives the version of the build.

    doc_columns_test.py path/to/mutfreq path/to/repository
"""

import csv
import io
import json
import os
import re
import subprocess
import sys
import tempfile

PEAKS = ["--samples", "examples/peaks_sheet.csv", "--marker", "D5S1", "--repeat-unit", "4",
         "examples/peaks_export.txt"]
PLAN = ["plan", "--run", "0.5:48", "--run", "1:48", "--progenitor-rate", "0.6", "0.6",
        "--fraction", "0.005", "--compare-to", "0.02", "--simulations", "200"]
NUMBERS = ["compare", "0.016160", "0.004758", "0.004694", "0.003"]
COMPARE = ["compare", "--subjects", "S01,S02,S03", "--simulations", "99", "examples/subjects.csv"]
MODEL = ["model", "examples/cohort_counts.csv", "--covariates", "examples/cohort_covariates.csv",
         "--formula", "~ age + tissue", "--group-by", "individual", "--two-stage"]


def expand(name):
    """Shell brace expansion of one name, without nesting."""
    match = re.search(r"\{([^{}]*)\}", name)
    if not match:
        return [name]
    head, tail = name[: match.start()], name[match.end() :]
    return [e for choice in match.group(1).split(",") for e in expand(head + choice + tail)]


def documented(guide):
    """{KEY: (line, set of names)} of the marked tables."""
    tables = {}
    lines = guide.split("\n")
    i = 0
    while i < len(lines):
        marker = re.match(r"^<!-- (columns|members): ([a-z-]+) -->$", lines[i].strip())
        i += 1
        if not marker:
            continue
        key, start, names = marker.group(2), i, set()
        while i < len(lines) and not lines[i].startswith("|"):
            i += 1
        rows = []
        while i < len(lines) and lines[i].startswith("|"):
            rows.append(lines[i])
            i += 1
        for row in rows[2:]:
            first = row.split("|")[1]
            for token in re.findall(r"`([^`]+)`", first):
                names.update(expand(token))
        tables[key] = (start, names)
    return tables


def member_paths(value, prefix=""):
    paths = set()
    if isinstance(value, dict):
        for key, member in value.items():
            path = f"{prefix}.{key}" if prefix else key
            paths.add(path)
            paths |= member_paths(member, path)
    elif isinstance(value, list):
        for item in value:
            paths |= member_paths(item, prefix + "[]" if prefix else "")
    return paths


def main():
    exe, repository = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as folder:
        os.symlink(os.path.join(repository, "examples"), os.path.join(folder, "examples"))

        def run(*args):
            result = subprocess.run([exe, *args], cwd=folder, input=b"", capture_output=True)
            if result.returncode != 0:
                raise SystemExit(f"not ok - mutfreq {' '.join(args)}: {result.stderr.decode()}")
            return result.stdout.decode()

        def header(*args):
            return set(next(csv.reader(io.StringIO(run(*args)), delimiter="\t")))

        def members(*args):
            return member_paths(json.loads(run(*args)))

        wells = os.path.join(folder, "wells.csv")
        run("count", "--wells-out", wells, *PEAKS)
        with open(wells, encoding="utf-8") as f:
            wells_columns = set(next(csv.reader(f)))
        outputs = {
            "analyse-tsv": header("analyse", "-q", "--format", "tsv", "examples/subjects.csv")
            | header("analyse", "-q", "--format", "tsv", *PEAKS),
            "analyse-alleles": header("analyse", "-q", "--format", "tsv", "--alleles",
                                      "examples/subjects.csv")
            | header("analyse", "-q", "--format", "tsv", "--alleles", *PEAKS),
            "analyse-json": members("analyse", "-q", "--format", "json", "examples/subjects.csv")
            | members("analyse", "-q", "--format", "json", *PEAKS),
            "compare-tsv": header(*COMPARE, "--format", "tsv"),
            "compare-json": members(*COMPARE, "--format", "json"),
            "compare-numbers-tsv": header(*NUMBERS, "--format", "tsv"),
            "compare-numbers-json": members(*NUMBERS, "--format", "json"),
            "plan-tsv": header(*PLAN, "--format", "tsv"),
            "plan-json": members(*PLAN, "--format", "json")
            | members(*PLAN, "--power", "0.3", "--format", "json"),
            "count-wells": wells_columns,
            "model-tsv": header(*MODEL, "--format", "tsv"),
            "model-json": members(*MODEL, "--format", "json"),
        }
        version = run("--version").split()[-1]

    with open(os.path.join(repository, "doc", "guide.md"), encoding="utf-8") as f:
        tables = documented(f.read())
    failures = 0
    for key, produced in outputs.items():
        if key not in tables:
            print(f"not ok - doc/guide.md has no table marked {key}")
            failures += 1
            continue
        line, names = tables[key]
        for name in sorted(produced - names):
            print(f"not ok - doc/guide.md:{line}: {key}: `{name}` is not in the table")
            failures += 1
        for name in sorted(names - produced):
            print(f"not ok - doc/guide.md:{line}: {key}: the table names `{name}`, which the output lacks")
            failures += 1
        if produced <= names and names <= produced:
            print(f"ok - {key}: the table names its {len(produced)} columns or members")
    for key in sorted(set(tables) - set(outputs)):
        print(f"not ok - doc/guide.md:{tables[key][0]}: no output is called {key}")
        failures += 1

    with open(os.path.join(repository, "CITATION.cff"), encoding="utf-8") as f:
        cited = re.search(r'^version:\s*"?([^"\n]+)"?\s*$', f.read(), re.M)
    if cited and cited.group(1) == version:
        print(f"ok - CITATION.cff gives version {version}")
    else:
        print(f"not ok - CITATION.cff does not give version {version}")
        failures += 1
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
