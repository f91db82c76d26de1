#!/usr/bin/env python3
"""Writes the full-capacity batch record (without the mode character) to standard output.

50 runs x 50 alleles, 96 wells per run, ge spread geometrically over 0.05 .. 5. Every well of run k
sees allele a with probability 1 - exp(-rate_a * 2 ge_k) (the program doubles ge). The two
progenitor alleles (sizes 120 and 127) have high rates and are seen in every well of the large
runs; the 48 mutant rates spread geometrically over 0.004 .. 0.4, so the rarest are seen in no well
of the small runs and most cells lie in between. The wells are drawn one by one with a fixed
64-bit linear congruential generator, so the record is the same on every machine and every Python.

    python3 bench/make_full_capacity.py > bench/full_capacity.txt
"""

import math

RUNS = 50
ALLELES = 50
WELLS = 96
GE_LOW, GE_HIGH = 0.05, 5.0
MUTANT_LOW, MUTANT_HIGH = 0.004, 0.4
FIRST_SIZE = 100
PROGENITORS = {20: 2.0, 27: 1.2}  # allele index -> rate


class Lcg:
    """Knuth's MMIX multiplier and increment, mod 2^64; uniform deviates from the top 53 bits."""

    def __init__(self, seed):
        self.state = seed

    def uniform(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 11) / 2**53


def main():
    ge = [GE_LOW * (GE_HIGH / GE_LOW) ** (k / (RUNS - 1)) for k in range(RUNS)]
    mutants = [a for a in range(ALLELES) if a not in PROGENITORS]
    rates = [0.0] * ALLELES
    for i, a in enumerate(mutants):
        rates[a] = MUTANT_LOW * (MUTANT_HIGH / MUTANT_LOW) ** (i / (len(mutants) - 1))
    for a, rate in PROGENITORS.items():
        rates[a] = rate

    rng = Lcg(20240901)
    sizes = [FIRST_SIZE + a for a in range(ALLELES)]
    lines = [f"{RUNS} {ALLELES}", " ".join(map(str, sizes)),
             " ".join(str(FIRST_SIZE + a) for a in PROGENITORS)]
    for k in range(RUNS):
        counts = []
        for a in range(ALLELES):
            p_seen = 1 - math.exp(-rates[a] * 2 * ge[k])
            counts.append(sum(1 for _ in range(WELLS) if rng.uniform() < p_seen))
        lines.append(f"{ge[k]:.6g} {WELLS}")
        lines.append(" ".join(map(str, counts)))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
