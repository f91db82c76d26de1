#!/usr/bin/env python3
"""Writes the simulated cohort of the worked example of `mutfreq model` (README, "Cohort model"):
examples/cohort_counts.csv (a long count table) and examples/cohort_covariates.csv.

24 individuals, each sampled in blood and in skin (48 subjects), aged 20 to 80 at sampling, all
homozygous for a progenitor of 100 bp (repeat unit 2 bp) with mutants at 98 bp (a contraction)
and 102 bp (an expansion). Each subject's mutant fraction f follows
    logit f = -5.6 + 0.035 (age - 50) + 0.8 [skin] + 0.5 z,  z ~ N(0, 1) per individual,
with 2 runs of 96 wells at 1 and 2 genome equivalents per well and a progenitor rate of 0.6 per
doubled genome equivalent; every allele is seen in a well with probability 1 - exp(-rate 2 ge)
(the single-hit model). The fractions run from about 0.0005 to 0.05, so many subjects show no
mutant at all. Seeded: the same files on every run.

    python3 doc/make-cohort-example.py
"""

import math
import os
import random

SEED = 20270103
INTERCEPT, AGE_SLOPE, SKIN, SIGMA = -5.6, 0.035, 0.8, 0.5
PROGENITOR_RATE = 0.6
RUNS = [(1.0, 96), (2.0, 96)]
EXPANSION_SHARE = 0.7


def main():
    rng = random.Random(SEED)
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    counts = ["subject,run,ge,wells,allele,seen,progenitor"]
    covariates = ["subject,individual,age,tissue"]
    for person in range(1, 25):
        individual = "P%02d" % person
        age = rng.randint(20, 80)
        z = rng.gauss(0, 1)
        for tissue in ("blood", "skin"):
            subject = "%s-%s" % (individual, tissue)
            logit = INTERCEPT + AGE_SLOPE * (age - 50) + (SKIN if tissue == "skin" else 0) + SIGMA * z
            fraction = 1 / (1 + math.exp(-logit))
            mutant_rate = PROGENITOR_RATE * fraction / (1 - fraction)
            rates = {100: PROGENITOR_RATE, 98: (1 - EXPANSION_SHARE) * mutant_rate,
                     102: EXPANSION_SHARE * mutant_rate}
            for run, (ge, wells) in enumerate(RUNS, start=1):
                for allele in (98, 100, 102):
                    p = 1 - math.exp(-rates[allele] * 2 * ge)
                    seen = sum(1 for _ in range(wells) if rng.random() < p)
                    counts.append("%s,%d,%g,%d,%d,%d,%s" % (subject, run, ge, wells, allele, seen,
                                                            "yes" if allele == 100 else "no"))
            covariates.append("%s,%s,%d,%s" % (subject, individual, age, tissue))
    header = ("# A simulated cohort (doc/make-cohort-example.py): 24 individuals sampled in blood and\n"
              "# skin; logit f = -5.6 + 0.035 (age - 50) + 0.8 [skin] + 0.5 z per individual.\n")
    with open(os.path.join(here, "cohort_counts.csv"), "w") as out:
        out.write(header + "\n".join(counts) + "\n")
    with open(os.path.join(here, "cohort_covariates.csv"), "w") as out:
        out.write(header + "\n".join(covariates) + "\n")


if __name__ == "__main__":
    main()
