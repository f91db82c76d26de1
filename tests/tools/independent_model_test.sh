#!/usr/bin/env bash
# `mutfreq model` against the independent fit of the cohort model in base R
# (tests/model/independent_model.R) on a small simulated cohort with a random intercept per
# individual and subjects with no mutant seen: every coefficient's estimate and interval ends, and
# sigma's, within 0.002 on the link scale, the LR statistics within 0.04. Skipped (77) without
# Rscript.
#     tests/tools/independent_model_test.sh path/to/mutfreq tests
set -uo pipefail

if ! command -v Rscript >/dev/null; then
    echo "Rscript not found: skipped (tools/setup-debian tests installs it)"
    exit 77
fi
exe=$1
tests=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
Rscript "$tests/model/check_model.R" "$exe" "$tests/data/model_check_counts.csv" \
    "$tests/data/model_check_covariates.csv" "~ age + tissue" individual 0.002 0.95 "$dir"
