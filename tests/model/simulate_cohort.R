# Simulated cohorts for the independent check of `mutfreq model`, in base R.
#
# Each subject has two progenitor alleles (100 and 106 repeats) of rate 0.5 (1 - f) a per genome
# equivalent, a a per-subject amount factor of the DNA, and three mutant sizes sharing the rest of
# the total rate f/(1 - f) times the progenitors'; every run's wells are drawn from the single-hit
# model (seen with probability 1 - exp(-2 ge lambda)). logit f = b0 + b1 (age - 50) + b2 [treated]
# + sigma z per group, z ~ N(0, 1); a group is a subject, or with pairs = TRUE an individual of two
# subjects (its two samples, one per tissue).
#
# Usage: Rscript simulate_cohort.R SEED SUBJECTS SIGMA PAIRS(0|1) OUT_PREFIX [INTERCEPT [WELLS [GE,GE...]]]
# writes OUT_PREFIX_counts.csv and OUT_PREFIX_covariates.csv.

simulate <- function(seed, n, sigma, pairs, prefix, b = c(-4.3, 0.03, 0.7), runs = c(1, 2),
                     wells = 48) {
  set.seed(seed)
  n_groups <- if (pairs) n %/% 2 else n
  z <- rnorm(n_groups)
  counts <- list()
  cov <- list()
  for (i in seq_len(n)) {
    g <- if (pairs) (i + 1) %/% 2 else i
    age <- if (pairs && i %% 2 == 0) cov[[i - 1]]$age else round(runif(1, 20, 80))
    treated <- if (pairs) (i %% 2 == 0) else (runif(1) < 0.5)
    eta <- b[1] + b[2] * (age - 50) + b[3] * treated + sigma * z[g]
    f <- plogis(eta)
    amount <- runif(1, 0.7, 1.2)
    prog <- rep(0.5 * amount, 2)
    mut <- f / (1 - f) * sum(prog) * c(0.5, 0.3, 0.2)
    rates <- c(prog, mut)
    sizes <- c(100, 106, 99, 101, 107)
    id <- sprintf("S%02d", i)
    for (r in seq_along(runs)) {
      seen <- rbinom(length(rates), wells, 1 - exp(-2 * runs[r] * rates))
      counts[[length(counts) + 1]] <- data.frame(subject = id, run = r, ge = runs[r], wells = wells,
                                                 allele = sizes, seen = seen,
                                                 progenitor = c("yes", "yes", "no", "no", "no"))
    }
    cov[[i]] <- data.frame(subject = id, individual = sprintf("I%02d", g), age = age,
                           tissue = if (treated) "skin" else "blood")
  }
  write.csv(do.call(rbind, counts), paste0(prefix, "_counts.csv"), row.names = FALSE, quote = FALSE)
  write.csv(do.call(rbind, cov), paste0(prefix, "_covariates.csv"), row.names = FALSE, quote = FALSE)
}

if (sys.nframe() == 0L) {
  a <- commandArgs(trailingOnly = TRUE)
  b0 <- if (length(a) >= 6) as.numeric(a[6]) else -4.3
  wells <- if (length(a) >= 7) as.integer(a[7]) else 48
  runs <- if (length(a) >= 8) as.numeric(strsplit(a[8], ",")[[1]]) else c(1, 2)
  simulate(as.integer(a[1]), as.integer(a[2]), as.numeric(a[3]), a[4] == "1", a[5],
           b = c(b0, 0.03, 0.7), runs = runs, wells = wells)
}
