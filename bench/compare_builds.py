#!/usr/bin/env python3
"""Two builds of mutfreq side by side: every command of a fixed set, run alternately by the old and
the new binary in each round, so that the machine's drift falls on both alike; prints each
command's median wall time for both and the ratio new/old, with the ratio's spread over rounds
(the lowest and highest round's ratio) as its noise.

    python3 bench/compare_builds.py OLD/mutfreq NEW/mutfreq [--rounds 7]

Run from the repository's root (the commands read examples/ and a generated 300-subject file).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def commands(work):
    s300 = os.path.join(work, "s300.csv")
    with open(s300, "w") as out:
        subprocess.run([sys.executable, "tools/make-subjects.py", "300", "1"], stdout=out, check=True)
    out = os.path.join(work, "out")
    return {
        "analyse tsv, 300 subjects": ["analyse", "-q", "--threads", "1", "--format", "tsv", "-o", out, s300],
        "analyse json+report, 300": ["analyse", "-q", "--threads", "1", "--output", "json:" + out,
                                     "--report", out + ".html", s300],
        "analyse text, example": ["analyse", "-q", "--format", "text", "-o", out, "examples/example_wide.csv"],
        "analyse --samples": ["analyse", "-q", "--samples", "examples/peaks_sheet.csv", "--marker", "D5S1",
                              "--repeat-unit", "4", "--format", "tsv", "-o", out, "examples/peaks_export.txt"],
        "compare": ["compare", "--format", "tsv", "-o", out, "examples/subjects.csv"],
        "plan": ["plan", "--run", "0.5:48", "--run", "1:48", "--progenitor-rate", "0.6", "0.6",
                 "--fraction", "0.005", "--simulations", "500", "--threads", "1", "--format", "tsv", "-o", out],
        "count": ["count", "--samples", "examples/peaks_sheet.csv", "--marker", "D5S1", "--repeat-unit", "4",
                  "-o", out, "examples/peaks_export.txt"],
    }


def timed(binary, args):
    started = time.perf_counter()
    run = subprocess.run([binary] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - started
    if run.returncode != 0:
        sys.exit(f"{binary} {' '.join(args)}: exit {run.returncode}: {run.stderr.decode()[:300]}")
    return seconds


def main():
    parser = argparse.ArgumentParser(description="two builds of mutfreq side by side")
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rounds", type=int, default=7)
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        table = commands(work)
        print(f"{'command':28} {'old s':>8} {'new s':>8} {'new/old':>8}  ratio range")
        for name, args in table.items():
            old, new, ratios = [], [], []
            timed(options.old, args)  # caches warm for both
            for _ in range(options.rounds):
                a = timed(options.old, args)
                b = timed(options.new, args)
                old.append(a)
                new.append(b)
                ratios.append(b / a)
            print(f"{name:28} {statistics.median(old):8.3f} {statistics.median(new):8.3f} "
                  f"{statistics.median(ratios):8.3f}  {min(ratios):.3f}-{max(ratios):.3f}")


if __name__ == "__main__":
    main()
