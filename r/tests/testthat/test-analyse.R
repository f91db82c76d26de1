test_that("analyse gives the command line's JSON figures bit for bit", {
  skip_if_not_installed("jsonlite")
  r <- suppressWarnings(analyse(example_counts()))
  subjects <- command_line_json()
  expect_identical(r$subjects$subject, vapply(subjects, `[[`, "", "subject"))
  # Each figure of the subjects table beside its place in the JSON subject object.
  figures <- list(
    mutant_fraction = function(s) s$mutant_fraction$estimate,
    mutant_fraction_likelihood_lower = function(s) s$mutant_fraction$likelihood_interval[[1]],
    mutant_fraction_likelihood_upper = function(s) s$mutant_fraction$likelihood_interval[[2]],
    mutant_fraction_asin_se = function(s) s$mutant_fraction$asin_bootstrap_se,
    total_rate = function(s) s$total_rate$estimate,
    total_rate_se = function(s) s$total_rate$bootstrap_se,
    d0_likelihood_upper = function(s) s$d0$likelihood_interval[[2]],
    ge_screened = function(s) s$ge_screened
  )
  for (column in names(figures)) {
    expected <- vapply(subjects, function(s) json_number(figures[[column]](s)), 0)
    expect_identical(r$subjects[[column]], expected, label = column)
  }
  runs <- unlist(lapply(subjects, function(s) {
    vapply(s$runs, function(run) json_number(run$estimated_ge), 0)
  }))
  expect_identical(r$runs$estimated_ge, runs)
  rates <- unlist(lapply(subjects, function(s) {
    vapply(s$alleles, function(allele) json_number(allele$rate), 0)
  }))
  expect_identical(r$alleles$rate, rates)
  warnings <- unlist(lapply(subjects, function(s) unlist(s$warnings)))
  expect_identical(r$warnings$text[r$warnings$kind == "warning"], warnings)
  # The spectrum's lineages in the order of the JSON's, with their figures.
  lineages <- unlist(lapply(subjects, function(s) {
    vapply(s$spectrum$lineages, function(l) json_number(l$mean_change$estimate), 0)
  }))
  expect_identical(r$spectrum$mean_change, lineages)
  uppers <- unlist(lapply(subjects, function(s) {
    vapply(s$runs, function(run) {
      upper <- run$likelihood_interval[[2]]
      if (is.null(upper)) Inf else as.numeric(upper)
    }, 0)
  }))
  expect_identical(r$runs$estimated_ge_likelihood_upper, uppers)
})

test_that("a data frame, its file and its long layout give the same results", {
  counts <- example_counts()
  long <- read_counts(example_path("subjects.csv"))
  inputs <- list(
    wide = counts,
    file = example_path("subjects.csv"),
    long = long,
    factors = as.data.frame(lapply(counts, function(x) if (is.character(x)) factor(x) else x),
                            check.names = FALSE)
  )
  results <- lapply(inputs, function(input) suppressWarnings(analyse(input, replicates = 200)))
  for (name in names(results)[-1]) {
    for (table in c("subjects", "alleles", "runs", "spectrum", "warnings")) {
      expect_identical(results[[name]][[table]], results$wide[[table]],
                       label = paste(name, table))
    }
  }
})

test_that("the results do not depend on the number of threads", {
  counts <- many_subjects(4)
  one <- suppressWarnings(analyse(counts, replicates = 300, threads = 1))
  three <- suppressWarnings(analyse(counts, replicates = 300, threads = 3))
  expect_identical(three$subjects, one$subjects)
  expect_identical(three$spectrum, one$spectrum)
  expect_identical(three$warnings, one$warnings)
})

test_that("the options reach the engine", {
  counts <- example_counts()
  base <- suppressWarnings(analyse(counts, replicates = 200))
  rows <- list(
    list(args = list(seed = 7), column = "mutant_fraction_asin_se", changes = TRUE),
    list(args = list(level = 0.9), column = "mutant_fraction_likelihood_upper", changes = TRUE),
    list(args = list(seed = 7), column = "mutant_fraction", changes = FALSE),
    list(args = list(repeat_unit = 2), column = "lineage1_mean_change", changes = TRUE)
  )
  for (row in rows) {
    other <- suppressWarnings(do.call(analyse, c(list(counts, replicates = 200), row$args)))
    label <- paste(names(row$args), row$column)
    if (row$changes) {
      expect_false(identical(other$subjects[[row$column]], base$subjects[[row$column]]),
                   label = label)
    } else {
      expect_identical(other$subjects[[row$column]], base$subjects[[row$column]], label = label)
    }
  }
  expect_identical(unique(base$subjects$level), 0.95)
  windowed <- suppressWarnings(analyse(counts, replicates = 200, stutter_window = c(-4, -4)))
  expect_true(any(windowed$alleles$stutter, na.rm = TRUE))
})

test_that("read_counts returns the long layout", {
  long <- read_counts(example_path("example_long.tsv"))
  expect_named(long, c("subject", "run", "ge", "wells", "allele", "seen", "progenitor"))
  expect_type(long$progenitor, "logical")
  expect_true(all(long$seen <= long$wells))
})
