# An independent fit of the cohort model of the mutant fraction, in base R, written from the model
# alone (no code of mutfreq), to check `mutfreq model` against.
#
# The single-hit Poisson model of limiting dilution: in a well of run k an allele of rate lambda is
# seen with probability 1 - exp(-g_k lambda), g_k = 2 ge_k (two alleles per genome). A subject's
# log-likelihood is the sum over its alleles and runs of s log(1 - exp(-g lambda)) - (n - s) g lambda.
# The mutant sizes never seen are pooled into one more mutant allele seen in no well. The mutant
# fraction phi is the mutants' share of the total rate; its profile log-likelihood l_i(logit phi)
# maximises over the rates under sum_mutants lambda = phi sum_all lambda, here by optim() over the
# total rate and the shares within mutants and within progenitors (log and softmax scales).
#
# The cohort model: logit phi_i = x_i'b + s z_g(i), z_g ~ N(0, 1); the log-likelihood
# sum_g log Int prod_{i in g} exp(l_i) dnorm(z) dz, each integral by the trapezoid rule on a fine grid
# of z (spectrally accurate for a smooth integrand decaying like dnorm), maximised by optim() over
# (b, s) with s real (the likelihood is even in s; |s| reported). Profile-likelihood intervals
# (Venzon & Moolgavkar 1988) by uniroot() on the profile deviance; likelihood-ratio tests of every
# term (chi-square on its columns; Wilks 1938) and of s = 0 against 1/2 chi2_0 + 1/2 chi2_1 (Self &
# Liang 1987). The design is R's own model.matrix() with treatment contrasts, the levels of a text
# column in byte order.
#
# Usage: Rscript independent_model.R COUNTS.csv COVARIATES.csv FORMULA [GROUP_COLUMN|- [LEVEL
#        [fraction|expansion|contraction]]]
# writes a table (kind, term, estimate, lower, upper, statistic, df, p) to standard output, and the
# log-likelihood twice: "raw" (the subjects' full likelihoods) and "relative" (each subject's profile
# less its maximum, which is the raw one less the sum of the subjects' maxima).

## ---- reading ---------------------------------------------------------------------------------
read_counts <- function(path) {
  d <- read.csv(path, comment.char = "#", stringsAsFactors = FALSE, strip.white = TRUE)
  names(d) <- tolower(names(d))
  need <- c("subject", "run", "ge", "wells", "allele", "seen", "progenitor")
  stopifnot(all(need %in% names(d)))
  d$progenitor <- tolower(d$progenitor) %in% c("yes", "true", "1", "y")
  d
}

# One subject's alleles: a list of (g, n, s, prog), plus the pooled unseen mutant allele. `prog`
# marks the alleles outside the figure's numerator: for the mutant fraction the progenitors; for
# the expansion (contraction) fraction also the mutants below (above) their nearest progenitor, the
# pooled unseen allele then standing for the unseen expansions (contractions).
subject_alleles <- function(rows, figure = "fraction") {
  runs <- unique(rows[, c("run", "ge", "wells")])
  progenitors <- unique(rows$allele[rows$progenitor])
  out <- list()
  for (a in unique(rows$allele)) {
    r <- rows[rows$allele == a, ]
    outside <- r$progenitor[1]
    if (!outside && figure != "fraction") {
      change <- a - progenitors[which.min(abs(a - progenitors))]
      outside <- if (figure == "expansion") change < 0 else change > 0
    }
    out[[length(out) + 1]] <- list(g = 2 * r$ge, n = r$wells, s = r$seen, prog = outside)
  }
  out[[length(out) + 1]] <- list(g = 2 * runs$ge, n = runs$wells, s = 0 * runs$wells, prog = FALSE)
  out
}

## ---- one subject's profile ------------------------------------------------------------------
allele_ll <- function(a, lambda) {
  m <- a$g * lambda
  sum(ifelse(a$s > 0, a$s * log(-expm1(-m)), 0) - (a$n - a$s) * m)
}
allele_dll <- function(a, lambda) { # d l / d lambda
  m <- a$g * lambda
  sum(ifelse(a$s > 0, a$s * a$g / expm1(m), 0) - (a$n - a$s) * a$g)
}

softmax <- function(x) {
  e <- exp(x - max(x))
  e / sum(e)
}

# max over the rates of the log-likelihood at fraction phi; theta = (log T, progenitor logits,
# mutant logits); returns the maximum and the maximiser (the warm start of the next point).
profile_point <- function(al, phi, theta) {
  prog <- which(vapply(al, `[[`, TRUE, "prog"))
  mut <- which(!vapply(al, `[[`, TRUE, "prog"))
  np <- length(prog)
  rates <- function(th) {
    T <- exp(th[1])
    lam <- numeric(length(al))
    lam[prog] <- T * (1 - phi) * softmax(th[1 + seq_len(np)])
    lam[mut] <- T * phi * softmax(th[1 + np + seq_along(mut)])
    lam
  }
  fn <- function(th) {
    lam <- rates(th)
    -sum(mapply(allele_ll, al, lam))
  }
  gr <- function(th) {
    lam <- rates(th)
    d <- mapply(allele_dll, al, lam) # dl/dlambda
    gT <- sum(d * lam)
    softgrad <- function(idx) { # d/dlogit_j sum_a d_a lam_a, lam_a = c w_a
      w <- lam[idx] / sum(lam[idx])
      if (sum(lam[idx]) == 0) return(0 * idx)
      sum(lam[idx]) * w * (d[idx] - sum(w * d[idx]))
    }
    -c(gT, softgrad(prog), softgrad(mut))
  }
  best <- NULL
  for (start in list(theta)) {
    o <- optim(start, fn, gr, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
    o <- optim(o$par, fn, gr, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
    if (is.null(best) || o$value < best$value) best <- o
  }
  list(value = -best$value, par = best$par)
}

# The profile l(u), u = logit phi, tabulated over a grid and read back by an interpolating spline,
# extended beyond the grid by the line of its end slope. Also the subject's unconstrained maximum
# (each allele at its own maximum-likelihood rate).
subject_profile <- function(al) {
  lmax <- sum(vapply(al, function(a) {
    if (sum(a$s) == 0) return(0)
    o <- optimize(function(x) allele_ll(a, exp(x)), c(-30, 10), maximum = TRUE, tol = 1e-12)
    max(o$objective, allele_ll(a, 0))
  }, 0))
  prog <- vapply(al, `[[`, TRUE, "prog")
  seen_mut <- sum(unlist(lapply(al[!prog], `[[`, "s")))
  u <- sort(unique(c(seq(-40, -14, by = 0.25), seq(-14, 6, by = 0.05))))
  # sweep outward from the middle with warm starts
  mid <- which.min(abs(u - (-4)))
  np <- sum(prog)
  nm <- sum(!prog)
  theta0 <- c(0, rep(0, np), rep(0, nm))
  val <- numeric(length(u))
  th <- theta0
  for (k in mid:length(u)) {
    p <- profile_point(al, plogis(u[k]), th)
    val[k] <- p$value
    th <- p$par
  }
  th <- theta0
  for (k in mid:1) {
    p <- profile_point(al, plogis(u[k]), th)
    val[k] <- p$value
    th <- p$par
  }
  sp <- splinefun(u, val, method = "fmm")
  lo <- min(u)
  hi <- max(u)
  slo <- sp(lo, 1)
  shi <- sp(hi, 1)
  f <- function(x) {
    out <- sp(pmin(pmax(x, lo), hi))
    out <- out + ifelse(x < lo, slo * (x - lo), 0) + ifelse(x > hi, shi * (x - hi), 0)
    out
  }
  list(f = f, lmax = lmax, u = u, val = val, seen_mutant = seen_mut)
}

## ---- the cohort likelihood ------------------------------------------------------------------
z_step <- 0.02
z_grid <- seq(-10, 10, by = z_step)
log_w <- dnorm(z_grid, log = TRUE) + log(z_step)

cohort_ll <- function(beta, s, X, profiles, group) {
  eta <- drop(X %*% beta)
  # rows: subjects, columns: nodes of z
  L <- matrix(0, length(profiles), length(z_grid))
  for (i in seq_along(profiles)) L[i, ] <- profiles[[i]]$f(eta[i] + s * z_grid)
  G <- rowsum(L, group, reorder = FALSE)
  h <- sweep(G, 2, log_w, `+`)
  m <- apply(h, 1, max)
  sum(m + log(rowSums(exp(h - m))))
}

# Maximise over the free parameters of par = (beta, s); `fixed` a named vector of index -> value.
fit <- function(X, profiles, group, fixed = NULL, starts) {
  p <- ncol(X) + 1
  free <- setdiff(seq_len(p), as.integer(names(fixed)))
  full <- function(v) {
    par <- numeric(p)
    par[free] <- v
    if (length(fixed)) par[as.integer(names(fixed))] <- fixed
    par
  }
  nll <- function(v) {
    par <- full(v)
    -cohort_ll(par[-p], par[p], X, profiles, group)
  }
  best <- NULL
  for (st in starts) {
    v <- st[free]
    if (length(v) == 0) return(list(value = -nll(v), par = full(v)))
    if (length(v) > 1) {
      o <- optim(v, nll, method = "Nelder-Mead", control = list(maxit = 4000, reltol = 1e-12))
      v <- o$par
    }
    o <- optim(v, nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 500, ndeps = rep(1e-5, length(v))))
    if (is.null(best) || o$value < best$value) best <- o
  }
  list(value = -best$value, par = full(best$par))
}

# The profile-likelihood interval of parameter j: where 2 (llmax - profile) = q.
profile_interval <- function(j, mle, X, profiles, group, q, lower_bound = -Inf, scale) {
  p <- length(mle$par)
  dev <- function(b) {
    fx <- setNames(b, j)
    f <- fit(X, profiles, group, fixed = fx, starts = list(mle$par))
    2 * (mle$value - f$value) - q
  }
  end <- function(dir) {
    b0 <- mle$par[j]
    step <- scale
    b1 <- b0 + dir * step
    if (dir < 0 && b1 < lower_bound) b1 <- lower_bound
    d1 <- dev(b1)
    tries <- 0
    while (d1 < 0 && tries < 30) {
      if (dir < 0 && b1 == lower_bound) return(lower_bound)
      b0 <- b1
      step <- step * 2
      b1 <- b0 + dir * step
      if (dir < 0 && b1 < lower_bound) b1 <- lower_bound
      d1 <- dev(b1)
      tries <- tries + 1
    }
    if (d1 < 0) return(dir * Inf)
    uniroot(dev, sort(c(b0, b1)), tol = 1e-7)$root
  }
  c(end(-1), end(1))
}

# P(T >= t) under 1/2 chi2_0 + 1/2 chi2_1: chi2_0 is the point mass at 0, so every t <= 0 has p 1.
chibar_p <- function(t) if (t <= 0) 1 else 0.5 * pchisq(t, 1, lower.tail = FALSE)

## ---- main -----------------------------------------------------------------------------------
main <- function(args) {
  counts <- read_counts(args[1])
  cov <- read.csv(args[2], comment.char = "#", stringsAsFactors = FALSE, strip.white = TRUE)
  formula <- as.formula(args[3])
  group_col <- if (length(args) >= 4 && args[4] != "-") args[4] else NULL
  level <- if (length(args) >= 5) as.numeric(args[5]) else 0.95
  figure <- if (length(args) >= 6) args[6] else "fraction"
  q <- qchisq(level, 1)

  subjects <- unique(counts$subject)
  cov <- cov[match(subjects, cov$subject), ]
  for (v in names(cov)) {
    if (is.character(cov[[v]]) && v != "subject") {
      cov[[v]] <- factor(cov[[v]], levels = sort(unique(cov[[v]]), method = "radix"))
    }
  }
  profiles <- lapply(subjects, function(s) subject_profile(subject_alleles(counts[counts$subject == s, ], figure)))
  X <- model.matrix(formula, cov)
  assign <- attr(X, "assign")
  group <- if (is.null(group_col)) subjects else as.character(cov[[group_col]])
  p <- ncol(X) + 1

  # starts: least squares on the subjects' own logits (zeros at logit 1/(2 wells)), s 0.05 and 1
  own <- vapply(profiles, function(pr) pr$u[which.max(pr$val)], 0)
  b0 <- qr.solve(X, own)
  starts <- list(c(b0, 0.05), c(b0, 1), c(b0, 0.4))
  mle <- fit(X, profiles, group, starts = starts)
  mle$par[p] <- abs(mle$par[p])
  H <- optimHess(mle$par, function(par) -cohort_ll(par[-p], par[p], X, profiles, group))
  # the scale of the first step of each interval search; a direction without a finite maximum (a
  # factor level whose subjects saw no mutant) makes H singular, and a unit step serves there
  se <- tryCatch(sqrt(pmax(diag(solve(H)), 1e-6)), error = function(e) rep(1, p))

  rows <- list()
  for (j in seq_len(p)) {
    lb <- if (j == p) 0 else -Inf
    ci <- profile_interval(j, mle, X, profiles, group, q, lower_bound = lb, scale = se[j])
    if (j == p) {
      d0 <- fit(X, profiles, group, fixed = setNames(0, p), starts = list(mle$par))
      lr <- 2 * (mle$value - d0$value)
      rows[[j]] <- data.frame(kind = "sigma", term = "sigma", estimate = mle$par[j], lower = ci[1],
                              upper = ci[2], statistic = lr, df = 1,
                              p = chibar_p(lr))
    } else {
      term_idx <- assign[j]
      stat <- NA
      df <- NA
      pv <- NA
      if (term_idx > 0) {
        cols <- which(assign == term_idx)
        fx <- setNames(rep(0, length(cols)), cols)
        d0 <- fit(X, profiles, group, fixed = fx, starts = list(mle$par))
        stat <- 2 * (mle$value - d0$value)
        df <- length(cols)
        pv <- pchisq(stat, df, lower.tail = FALSE)
      }
      # no finite lower end, and the likelihood 20 below the optimiser's point as high: the
      # coefficient has no finite maximum (the likelihood rises to a plateau as it falls), -Inf
      est <- mle$par[j]
      for (dir in c(-1, 1)) {
        if (is.infinite(ci[if (dir < 0) 1 else 2])) {
          far <- fit(X, profiles, group, fixed = setNames(est + dir * 20, j), starts = list(mle$par))
          if (mle$value - far$value < 1e-6) est <- dir * Inf
        }
      }
      rows[[j]] <- data.frame(kind = "coefficient", term = colnames(X)[j], estimate = est,
                              lower = ci[1], upper = ci[2], statistic = stat, df = df, p = pv)
    }
  }
  out <- do.call(rbind, rows)
  lmax_sum <- sum(vapply(profiles, `[[`, 0, "lmax"))
  out <- rbind(out, data.frame(kind = "loglik", term = c("raw", "relative"),
                               estimate = c(mle$value, mle$value - lmax_sum), lower = NA, upper = NA,
                               statistic = NA, df = NA, p = NA))
  write.table(format(out, digits = 10), stdout(), sep = "\t", quote = FALSE, row.names = FALSE)
}

if (sys.nframe() == 0L) main(commandArgs(trailingOnly = TRUE))
