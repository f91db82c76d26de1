#!/usr/bin/env python3
"""Rewrites the sizing software's peak-table export (tab-separated, a tab at the end of every line,
a 'Marker' column, size-standard rows marked by a '*' in 'Dye/Sample Peak') in the layout of a free
sizing tool's CSV export, for the worked example of `mutfreq count` on such a file.

    tools/free_export.py [IN] [OUT]
        (default: examples/peaks_export.txt, examples/peaks_free_export.csv)

The free tool's layout: every field in double quotes, a comma at the end of every line, the columns
'Sample Filename', 'Dye Color', 'Dye, Sample Peak' (the dye letter and the peak's number within its
sample and dye, "B, 1"), 'Size', 'Height', 'Area' and 'Data Point', no marker column, and the size
standard's peaks with their sizes written after a star ("*60.00"). Without a marker column the two
markers of the example are told apart by their dyes, as in a multiplex: the example's marker D5S1
stays blue (B, 6-FAM), its second marker D7S2 is written green (G, HEX), and the size standard is
orange (O, LIZ). `mutfreq count --dye B` on the output gives the counts of `--marker D5S1` on the
input.
"""

import csv
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DYE_OF_MARKER = {"D5S1": "B", "D7S2": "G"}
STANDARD_DYE = "O"
COLUMNS = ["Sample Filename", "Dye Color", "Dye, Sample Peak", "Size", "Height", "Area",
           "Data Point"]


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "examples",
                                                                "peaks_export.txt")
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "examples",
                                                                "peaks_free_export.csv")
    with open(source, newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    numbers = {}
    lines = []
    for row in rows:
        standard = "*" in row["Dye/Sample Peak"]
        dye = STANDARD_DYE if standard else DYE_OF_MARKER[row["Marker"]]
        key = (row["Sample File Name"], dye)
        numbers[key] = numbers.get(key, 0) + 1
        size = row["Size"]
        # A data point (scan number) as the free tool gives one: the size on a made-up linear
        # mobility scale; mutfreq does not read it.
        data_point = str(int(round(1000 + 12 * float(size)))) if size else ""
        cells = [row["Sample File Name"], dye, "%s, %d" % (dye, numbers[key]),
                 "*" + size if standard else size, row["Height"], row["Area"], data_point]
        lines.append(cells)
    with open(target, "w", newline="") as out:
        for cells in [COLUMNS] + lines:
            out.write(",".join('"' + c.replace('"', '""') + '"' for c in cells) + ",\n")


if __name__ == "__main__":
    main()
