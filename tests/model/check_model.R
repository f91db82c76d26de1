# Runs `mutfreq model` and the independent fit (independent_model.R) on one cohort and compares
# every estimate and interval end, on the link scale, and sigma with its interval.
#
# Usage: Rscript check_model.R MUTFREQ COUNTS.csv COVARIATES.csv FORMULA GROUP_COLUMN|- TOLERANCE
#        [LEVEL [WORK_DIR [fraction|expansion|contraction]]]
# prints one row per figure (program, independent, difference) and the likelihood-ratio statistics,
# p-values and log-likelihoods beside them; exits 1 when an estimate or interval end differs by more
# than TOLERANCE, or an LR statistic by more than 20 TOLERANCE (it is a difference of two maxima, each
# found to within the tolerance's square, so it agrees as closely as the estimates).

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 6) stop("usage: check_model.R MUTFREQ COUNTS COV FORMULA GROUP|- TOLERANCE [DIR]")
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))
bin <- args[1]
counts <- args[2]
covariates <- args[3]
formula <- args[4]
group <- args[5]
tolerance <- as.numeric(args[6])
level <- if (length(args) >= 7) args[7] else "0.95"
dir <- if (length(args) >= 8) args[8] else tempfile("model-check")
figure <- if (length(args) >= 9) args[9] else "fraction"
dir.create(dir, showWarnings = FALSE, recursive = TRUE)

csv <- file.path(dir, "program.csv")
json <- file.path(dir, "program.json")
cmd <- c("model", counts, "--covariates", covariates, "--formula", formula, "-o",
         paste0("csv:", csv), "-o", paste0("json:", json), "--threads", "1", "--level", level,
         "--figure", figure)
if (group != "-") cmd <- c(cmd, "--group-by", group)
status <- system2(bin, shQuote(cmd)) # system2 hands its arguments to the shell
if (status != 0) {
  cat("mutfreq model failed with status", status, "\n")
  quit(status = 1)
}
program <- read.csv(csv, stringsAsFactors = FALSE)
program <- program[program$method == "model", ]
ll_text <- paste(readLines(json, warn = FALSE), collapse = "")
program_ll <- as.numeric(sub('.*"log_likelihood":([-0-9.eE+]+).*', "\\1", ll_text))

source(file.path(here, "independent_model.R"))
independent <- {
  out <- file.path(dir, "independent.tsv")
  sink(out)
  main(c(counts, covariates, formula, group, level, figure))
  sink()
  read.delim(out, stringsAsFactors = FALSE, strip.white = TRUE)
}

bad <- 0
cat(sprintf("%-14s %-9s %14s %14s %11s\n", "term", "figure", "mutfreq", "independent", "difference"))
for (k in seq_len(nrow(program))) {
  term <- program$term[k]
  mine <- independent[independent$term == term, ]
  if (nrow(mine) != 1) {
    cat("term", term, "missing from the independent fit\n")
    bad <- bad + 1
    next
  }
  for (what in c("estimate", "lower", "upper")) {
    a <- program[[what]][k]
    b <- as.numeric(mine[[what]])
    d <- if (is.infinite(a) && is.infinite(b) && sign(a) == sign(b)) 0 else a - b
    flag <- if (!is.finite(d) || abs(d) > tolerance) "  <-- differs" else ""
    if (nzchar(flag)) bad <- bad + 1
    cat(sprintf("%-14s %-9s %14.6f %14.6f %11.2e%s\n", term, what, a, b, d, flag))
  }
  a <- program$statistic[k]
  b <- as.numeric(mine$statistic)
  if (!is.na(a) || !is.na(b)) {
    d <- a - b
    flag <- if (is.na(d) || abs(d) > 20 * tolerance) "  <-- differs" else ""
    if (nzchar(flag)) bad <- bad + 1
    cat(sprintf("%-14s %-9s %14.6f %14.6f %11.2e%s\n", term, "LR", a, b, d, flag))
    cat(sprintf("%-14s %-9s %14.4g %14.4g %11.2e\n", term, "p", program$p[k], as.numeric(mine$p),
                program$p[k] - as.numeric(mine$p)))
  }
}
rel <- as.numeric(independent$estimate[independent$term == "relative"])
raw <- as.numeric(independent$estimate[independent$term == "raw"])
cat(sprintf("%-14s %-9s %14.6f %14.6f %11.2e  (independent: each subject's profile less its maximum)\n",
            "log-lik", "relative", program_ll, rel, program_ll - rel))
cat(sprintf("%-14s %-9s %14.6f %14.6f %11.2e  (the constant: the sum of the subjects' maxima)\n",
            "log-lik", "raw", program_ll, raw, program_ll - raw))
if (bad > 0) {
  cat(bad, "figures differ by more than", tolerance, "\n")
  quit(status = 1)
}
cat("every estimate and interval end within", tolerance, "\n")
