#!/usr/bin/env python3
"""Writes a full-capacity batch record (50 runs x 50 alleles) to standard output.

    fuzz/full_record.py [PATTERN] [MODE] [SEED]

PATTERN chooses the counts (96 wells per run unless said otherwise):
  random   every count drawn from 1..95 (default)
  all      every allele seen in every well of every run (no finite rate: the search runs to its
           upper bound)
  sparse   every allele seen in one well of one run only (most replicates redraw it as never seen)
  wide     2147483647 wells per run and counts drawn from the whole range (the binomial generator's
           rejection method with its largest means)
  edge     counts of 0, 1, 95 and 96 mixed, and ge from 0.001 to 1000
MODE is 4 or 7 (default 7); SEED seeds the counts (default 1).

Every allele is seen somewhere, so trimming keeps all 50 and the analysis, with its 1000 bootstrap
replicates, works on the largest tables the program accepts. Used to time the slowest inputs of a
few kilobytes.
"""
import random
import sys

RUNS = 50
ALLELES = 50
WELLS = 96
MOST_WELLS = 2147483647

pattern = sys.argv[1] if len(sys.argv) > 1 else "random"
mode = sys.argv[2] if len(sys.argv) > 2 else "7"
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)

sizes = [100 + 2 * a for a in range(ALLELES)]
lines = [mode, f"{RUNS} {ALLELES}", " ".join(map(str, sizes)), f"{sizes[10]} {sizes[20]}"]
for r in range(RUNS):
    ge = round(0.05 + 0.02 * r, 3)
    wells = WELLS
    if pattern == "random":
        counts = [rng.randint(1, WELLS - 1) for _ in range(ALLELES)]
    elif pattern == "all":
        counts = [WELLS] * ALLELES
    elif pattern == "sparse":
        counts = [1 if a == r else 0 for a in range(ALLELES)]
    elif pattern == "wide":
        wells = MOST_WELLS
        counts = [rng.randint(1, MOST_WELLS - 1) for _ in range(ALLELES)]
    elif pattern == "edge":
        ge = [0.001, 1000, 0.5, 3][r % 4]
        counts = [rng.choice([0, 1, WELLS - 1, WELLS]) for _ in range(ALLELES)]
        if r == 0:
            counts = [1] * ALLELES
    else:
        sys.exit(f"unknown pattern {pattern}")
    lines.append(f"{ge} {wells} " + " ".join(map(str, counts)))
sys.stdout.write("\n".join(lines) + "\n")
