#!/usr/bin/env python3
"""Writes a wide table of simulated subjects for trying the report and the comparison at scale.

    tools/make-subjects.py [SUBJECTS] [SEED] > subjects.csv      (defaults 300 and 1; --help)

Each subject is heterozygous (progenitors 94 and 98 at rates 0.5-0.8 per doubled ge), has 2 or 3
runs of 48 or 96 wells at ge 0.5, 1 or 1.5, and one or two mutant sizes with a total fraction drawn
between 0 and 0.03 (a quarter of the subjects at 0: no mutant to see). Counts follow the single-hit
model, well by well: a well sees an allele with probability 1 - exp(-rate * 2 ge). A few names are
long, so that the report's shortening of names shows. The random numbers come from a 64-bit linear
congruential generator (Knuth's MMIX constants), so the file is the same on every machine.
"""
import argparse
import math


class Lcg:
    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) % 2**64

    def uniform(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 11) / 2.0**53


def count(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError("must be 0 or more: %s" % text)
    return value


def main():
    parser = argparse.ArgumentParser(
        description="Writes a wide table of simulated subjects (the layout of mutfreq analyse) "
        "on standard output, the same on every machine for the same arguments.",
        epilog="example: tools/make-subjects.py 300 1 > subjects.csv",
    )
    parser.add_argument("subjects", nargs="?", type=count, default=300,
                        help="number of subjects (default 300)")
    parser.add_argument("seed", nargs="?", type=int, default=1,
                        help="seed of the random numbers (default 1)")
    args = parser.parse_args()
    n = args.subjects
    rng = Lcg(args.seed)
    sizes = [86, 88, 90, 92, 94, 96, 98, 100]
    print("subject,progenitors,ge,wells," + ",".join(str(s) for s in sizes))
    for i in range(1, n + 1):
        name = "S%03d" % i
        if i % 50 == 7:
            name = "Patient 2023-%04d MMMMMMMMMM follow-up sample" % i
        progenitor = [0.5 + 0.3 * rng.uniform(), 0.5 + 0.3 * rng.uniform()]
        fraction = 0.0 if rng.uniform() < 0.25 else 0.03 * rng.uniform()
        mutant_sizes = [88] if rng.uniform() < 0.5 else [88, 92]
        mutant_total = fraction / (1 - fraction) * sum(progenitor)
        rates = {94: progenitor[0], 98: progenitor[1]}
        for s in mutant_sizes:
            rates[s] = mutant_total / len(mutant_sizes)
        runs = 2 if rng.uniform() < 0.5 else 3
        for r in range(runs):
            ge = [0.5, 1.0, 1.5][r]
            wells = 48 if rng.uniform() < 0.3 else 96
            cells = []
            for s in sizes:
                if s not in rates:
                    cells.append("")
                    continue
                p = -math.expm1(-rates[s] * 2 * ge)
                cells.append(str(sum(1 for _ in range(wells) if rng.uniform() < p)))
            print('"%s",94/98,%g,%d,%s' % (name, ge, wells, ",".join(cells)))


if __name__ == "__main__":
    main()
