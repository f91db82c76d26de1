#!/usr/bin/env python3
"""Runs the example sessions of the documentation and compares their output.

An example is a code block (fenced, or indented by four spaces or more) whose first line starts
with `$ `: each `$ ` line is a command (a line ending in a backslash continues on the next line),
and the lines up to the next command are what it prints on standard output and standard error
together, as a terminal shows them. A line `...` stands for any number of lines. Trailing blanks
of a line are not compared (Markdown editors strip them). A block preceded by the comment
`<!-- example: not run (REASON) -->` is a transcript that cannot be replayed (a dialogue typed at a
terminal) and is skipped; the test lists it. A block preceded by `<!-- example: figures vary
(REASON) -->` (the classic program seeds its bootstrap from the processor clock) is compared with
every number masked: its lines, their words and the places of their numbers must agree.

The commands of one block run in one bash, in a fresh temporary folder holding a link to each
top-level file and folder of the repository (`examples`, `CITATION.cff`, ...), with the built
mutfreq first on PATH, so that a block may write a file and show it with `cat`.

    doc_examples_test.py path/to/mutfreq path/to/repository README.md doc/guide.md ...
"""

import os
import re
import subprocess
import sys
import tempfile

MARK = "@@doc-example-end-of-command@@"
SKIP = re.compile(r"^\s*<!-- example: not run \((.+)\) -->\s*$")
VARIES = re.compile(r"^\s*<!-- example: figures vary \((.+)\) -->\s*$")
NUMBER = re.compile(r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?")


def masked(lines):
    return [NUMBER.sub("#", line) for line in lines]
# A whole session may run the classic bootstrap or a plan simulation; none takes long.
TIMEOUT_SECONDS = 120


def code_blocks(lines):
    """Yields (line number, preceding non-blank line, block lines) for every code block."""
    i = 0
    previous = ""
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^(\s*)```", line)
        if fence:
            start = i
            body = []
            i += 1
            while i < len(lines) and not re.match(r"^\s*```", lines[i]):
                body.append(lines[i][len(fence.group(1)):])
                i += 1
            yield start + 1, previous, body
            i += 1
            previous = ""
            continue
        indent = len(line) - len(line.lstrip(" "))
        if line.strip() and indent >= 4 and (i == 0 or not lines[i - 1].strip()):
            start = i
            body = []
            while i < len(lines):
                here = lines[i]
                here_indent = len(here) - len(here.lstrip(" "))
                if here.strip() and here_indent < indent:
                    break
                body.append(here[indent:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            yield start + 1, previous, body
            previous = ""
            continue
        if line.strip():
            previous = line
        i += 1


def session(body):
    """Splits a block into [(command, expected lines)]."""
    steps = []
    i = 0
    while i < len(body):
        line = body[i]
        if not line.startswith("$ "):
            if not steps:
                return None
            steps[-1][1].append(line.rstrip())
            i += 1
            continue
        command = line[2:]
        while command.endswith("\\") and i + 1 < len(body):
            i += 1
            command = command[:-1] + " " + body[i].strip()
        steps.append((command, []))
        i += 1
    return steps


def matches(expected, actual):
    """True when actual fits expected, a `...` line standing for any number of lines."""
    parts = [[]]
    for line in expected:
        if line.strip() == "...":
            parts.append([])
        else:
            parts[-1].append(line)
    first, last = parts[0], parts[-1]
    if len(parts) == 1:
        return expected == actual
    if actual[: len(first)] != first:
        return False
    position = len(first)
    end = len(actual) - len(last)
    if last and (end < position or actual[end:] != last):
        return False
    for part in parts[1:-1]:
        found = -1
        for start in range(position, end - len(part) + 1):
            if actual[start : start + len(part)] == part:
                found = start
                break
        if found < 0:
            return False
        position = found + len(part)
    return True


def run(steps, exe_dir, repository):
    with tempfile.TemporaryDirectory() as folder:
        for name in os.listdir(repository):
            if name not in ("build", ".git"):
                os.symlink(os.path.join(repository, name), os.path.join(folder, name))
        script = "".join(
            f"{command}\n__status=$?; echo; echo {MARK}; (exit $__status)\n" for command, _ in steps
        )
        env = dict(os.environ, PATH=exe_dir + os.pathsep + os.environ.get("PATH", ""), LC_ALL="C")
        result = subprocess.run(
            ["bash", "-c", script],
            cwd=folder,
            env=env,
            input=b"",
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            timeout=TIMEOUT_SECONDS,
        )
        text = result.stdout.decode("utf-8", "replace")
        outputs = text.split("\n" + MARK + "\n")
        return [o[:-1] if o.endswith("\n") else o for o in outputs[: len(steps)]]


def main():
    exe, repository, documents = sys.argv[1], sys.argv[2], sys.argv[3:]
    exe_dir = os.path.dirname(os.path.abspath(exe))
    failures = 0
    ran = 0
    for document in documents:
        with open(os.path.join(repository, document), encoding="utf-8") as f:
            lines = f.read().split("\n")
        for number, previous, body in code_blocks(lines):
            if not body or not body[0].startswith("$ "):
                continue
            where = f"{document}:{number}"
            skip = SKIP.match(previous)
            if skip:
                print(f"ok - {where} not run: {skip.group(1)}")
                continue
            steps = session(body)
            outputs = run(steps, exe_dir, os.path.abspath(repository))
            ran += 1
            for (command, expected), output in zip(steps, outputs):
                actual = [line.rstrip() for line in output.split("\n")] if output else []
                if VARIES.match(previous):
                    fits = matches(masked(expected), masked(actual))
                else:
                    fits = matches(expected, actual)
                if fits:
                    print(f"ok - {where}: {command}")
                else:
                    failures += 1
                    print(f"not ok - {where}: {command}")
                    print("  expected:\n    " + "\n    ".join(expected))
                    print("  printed:\n    " + "\n    ".join(actual))
    if ran == 0:
        print("not ok - no example found")
        failures += 1
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
