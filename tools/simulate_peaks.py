#!/usr/bin/env python3
"""Simulates the peak-table export of a limiting-dilution PCR experiment on two subjects, with its
sample sheet and the true count table, for the worked example of `mutfreq count`.

    tools/simulate_peaks.py [--seed N] [--out DIR]     (default: seed 2024, examples/)

Writes DIR/peaks_export.txt (the sizing software's export: tab-separated, a tab at the end of every
line, size-standard rows marked by a '*' in 'Dye/Sample Peak'), DIR/peaks_sheet.csv (the sample
sheet) and DIR/peaks_truth.csv (the wide count table of the wells as simulated: what `mutfreq
count` must reproduce).

The experiment: two runs (96-well plates R1 and R2), each holding 44 wells and 4 blanks of each
subject (S01 rows A-D, S02 rows E-H; the blanks in column 12). Every allele of a subject is present
in a well with probability 1 - exp(-2 rate ge), the single-hit model the analysis fits. Sizes:
  - repeat amplicons run non-linearly: a repeat of 4 bp moves the peak by about 3.7 bp;
  - each run drifts by a whole-plate offset, and each subject within a run by a little more;
  - each allele peak has a stutter peak one repeat below it at 5-15 % of its height;
  - a few peaks half a repeat from any allele (off-ladder), a few low peaks under 50 RFU, and
    peaks of a second marker the analysis must leave out;
  - one blank well of S01 in run R2 holds a progenitor (contamination).
Allele peaks are 1200-3500 RFU, so the smallest allele of a well is at least 34 % of its tallest,
above the default relative threshold of 25 %; stutter stays below 15 %.
"""

import argparse
import math
import os
import random

REPEAT = 4
MARKER = "D5S1"
OTHER_MARKER = "D7S2"
SIZE_STANDARD = [35.0, 50.0, 75.0, 100.0, 139.0, 150.0, 160.0, 200.0]

SUBJECTS = {
    # name: (progenitors, rows, {run: ge}, {allele: rate per copy})
    "S01": ((94, 102), "ABCD", {"R1": 0.75, "R2": 0.5},
            {94: 0.5, 102: 0.45, 90: 0.012, 98: 0.02, 106: 0.01, 110: 0.006}),
    "S02": ((90, 98), "EFGH", {"R1": 0.6, "R2": 0.9},
            {90: 0.5, 98: 0.5, 86: 0.015, 94: 0.015, 102: 0.01}),
}
RUN_DRIFT = {"R1": -0.55, "R2": 0.85}
SUBJECT_DRIFT = {("S01", "R1"): 0.10, ("S01", "R2"): -0.15, ("S02", "R1"): 0.20,
                 ("S02", "R2"): 0.05}


def measured(nominal, run, subject, rng):
    """The size the sizing software reports for a fragment of `nominal` bp: a mobility that runs a
    repeat shorter than its length and bends slightly, the run's and the subject's drift, and
    0.06 bp of noise per peak."""
    bend = 60.0 + 0.93 * (nominal - 60.0) - 0.0006 * (nominal - 60.0) ** 2
    return bend + RUN_DRIFT[run] + SUBJECT_DRIFT[(subject, run)] + rng.gauss(0.0, 0.06)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=2024)
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "examples"))
    args = parser.parse_args()
    rng = random.Random(args.seed)

    sheet = []  # sample, subject, run, ge, progenitors, position
    peaks = []  # sample file name, marker, dye/sample peak, size, height
    truth = {}  # (subject, run) -> {allele: wells seen}
    wells_per = {}

    off_ladder_left = 4
    for run in ("R1", "R2"):
        for subject, (progenitors, rows, ges, rates) in SUBJECTS.items():
            truth[(subject, run)] = {allele: 0 for allele in rates}
            wells_per[(subject, run)] = 0
            for row in rows:
                for column in range(1, 13):
                    position = f"{row}{column}"
                    sample = f"{run}_{row}{column:02d}"
                    blank = column == 12
                    ge = 0.0 if blank else ges[run]
                    sheet.append((sample, subject, run, ge, progenitors, position))
                    present = []
                    if not blank:
                        wells_per[(subject, run)] += 1
                        for allele, rate in rates.items():
                            if rng.random() < 1.0 - math.exp(-2.0 * rate * ge):
                                present.append(allele)
                                truth[(subject, run)][allele] += 1
                    elif subject == "S01" and run == "R2" and row == "B":
                        present.append(progenitors[0])  # the contaminated blank
                    file_name = sample + ".fsa"
                    rows_out = []
                    for allele in present:
                        height = rng.uniform(1200, 3500)
                        rows_out.append((measured(allele, run, subject, rng), height))
                        rows_out.append((measured(allele - REPEAT, run, subject, rng),
                                         height * rng.uniform(0.05, 0.15)))
                    if present and off_ladder_left > 0 and rng.random() < 0.08:
                        off_ladder_left -= 1
                        nominal = rng.choice(present) + REPEAT / 2
                        rows_out.append((measured(nominal, run, subject, rng),
                                         rng.uniform(1500, 2500)))
                    if rng.random() < 0.05:
                        rows_out.append((rng.uniform(70, 130), rng.uniform(15, 45)))
                    rows_out.sort()
                    number = 0
                    for size, height in rows_out:
                        number += 1
                        peaks.append((file_name, MARKER, f"B,{number}", size, height))
                    if rng.random() < 0.3:
                        number += 1
                        peaks.append((file_name, OTHER_MARKER, f"B,{number}",
                                      rng.uniform(180, 220), rng.uniform(800, 3000)))
                    for index, size in enumerate(SIZE_STANDARD, start=1):
                        peaks.append((file_name, "", f"O,{index}*",
                                      size + rng.gauss(0, 0.02), rng.uniform(400, 900)))

    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "peaks_export.txt"), "w", newline="") as out:
        out.write("Sample File Name\tMarker\tAllele\tDye/Sample Peak\tSize\tHeight\tArea\t\n")
        for file_name, marker, dye_peak, size, height in peaks:
            area = height * 9.7
            out.write(f"{file_name}\t{marker}\t\t{dye_peak}\t{size:.2f}\t{height:.0f}\t"
                      f"{area:.0f}\t\n")
    with open(os.path.join(args.out, "peaks_sheet.csv"), "w", newline="") as out:
        out.write(f"# Sample sheet of tools/simulate_peaks.py --seed {args.seed}: ge 0 marks a "
                  "blank well\n")
        out.write("sample,subject,run,ge,progenitors,position\n")
        for sample, subject, run, ge, progenitors, position in sheet:
            out.write(f"{sample},{subject},{run},{ge:g},{progenitors[0]}/{progenitors[1]},"
                      f"{position}\n")
    with open(os.path.join(args.out, "peaks_truth.csv"), "w", newline="") as out:
        out.write(f"# True counts of tools/simulate_peaks.py --seed {args.seed}: the wells in "
                  "which each allele was simulated\n")
        sizes = sorted({a for counts in truth.values() for a, n in counts.items() if n > 0} |
                       {p for subject in SUBJECTS.values() for p in subject[0]})
        out.write("subject,progenitors,ge,wells," + ",".join(str(s) for s in sizes) + "\n")
        for subject, (progenitors, _, ges, rates) in SUBJECTS.items():
            seen_any = {a for run in ges for a, n in truth[(subject, run)].items() if n > 0}
            kept = seen_any | set(progenitors)
            for run in ("R1", "R2"):
                cells = [str(truth[(subject, run)].get(s, 0)) if s in kept else ""
                         for s in sizes]
                out.write(f"{subject},{progenitors[0]}/{progenitors[1]},{ges[run]:g},"
                          f"{wells_per[(subject, run)]}," + ",".join(cells) + "\n")


if __name__ == "__main__":
    main()
