test_that("compare tests the subjects as the command line does", {
  counts <- example_counts()
  tests <- compare(counts, subjects = c("S01", "Smith, J."), simulations = 99)
  expect_identical(tests$comparison, c("all", "pair"))
  pair <- tests[tests$comparison == "pair", ]
  expect_identical(c(pair$first, pair$second), c("S01", "Smith, J."))
  r <- suppressWarnings(analyse(counts))
  fraction <- r$subjects$mutant_fraction[match(c("S01", "Smith, J."), r$subjects$subject)]
  expect_identical(c(pair$first_fraction, pair$second_fraction), fraction)
  z <- compare(c(0.0162, 0.0047, 0.0047, 0.0030))
  expect_equal(z$z, (0.0047 - 0.0162) / sqrt(0.0047^2 + 0.0030^2), tolerance = 1e-12)
  expect_error(compare(counts, subjects = "nobody"), class = "mutfreq_error")
})

test_that("plan takes the runs as a data frame or as GE:WELLS", {
  design <- data.frame(ge = c(0.5, 1), wells = c(48, 48))
  a <- plan(design, progenitor_rate = c(0.6, 0.6), fraction = 0.005, simulations = 100)
  b <- plan(c("0.5:48", "1:48"), progenitor_rate = c(0.6, 0.6), fraction = 0.005,
            simulations = 100, threads = 2)
  expect_identical(b, a)
  expect_identical(a$wells, "48;48")
  expect_error(plan(design, progenitor_rate = 0.6, fraction = 1), class = "mutfreq_usage_error")
})

test_that("count's table is what analyse takes", {
  extdata <- system.file("extdata", package = "mutfreq")
  peaks <- file.path(extdata, "peaks_export.txt")
  sheet <- file.path(extdata, "peaks_sheet.csv")
  counts <- suppressMessages(count(peaks, sheet, repeat_unit = 4, marker = "D5S1"))
  expect_true(all(c("subject", "progenitors", "ge", "wells") %in% names(counts)))
  expect_true(any(grepl("^# sample sheet ", attr(counts, "comments"))))
  r <- suppressWarnings(analyse(counts, replicates = 200))
  expect_setequal(r$subjects$subject, unique(counts$subject))
  expect_error(suppressMessages(count(peaks, sheet, repeat_unit = 4)), "--marker",
               class = "mutfreq_input_error")
})

test_that("report writes the command line's HTML report", {
  r <- suppressWarnings(analyse(example_counts(), replicates = 200))
  path <- report(r, tempfile(fileext = ".html"))
  html <- readLines(path, warn = FALSE)
  expect_match(html[1], "<!DOCTYPE html>", ignore.case = TRUE)
  expect_true(any(grepl("Smith, J.", html, fixed = TRUE)))
  expect_error(report(list(), tempfile()), "analyse")
})

test_that("model fits the command line's cohort model from data frames or files", {
  extdata <- system.file("extdata", package = "mutfreq")
  counts_path <- file.path(extdata, "cohort_counts.csv")
  covariates_path <- file.path(extdata, "cohort_covariates.csv")
  counts <- utils::read.csv(counts_path)
  covariates <- utils::read.csv(covariates_path)
  from_frames <- suppressMessages(model(counts, covariates, ~ age + tissue,
                                        group_by = "individual"))
  from_files <- suppressMessages(model(counts_path, covariates_path, ~ age + tissue,
                                       group_by = "individual"))
  expect_identical(from_frames, from_files)
  expect_identical(from_frames$term, c("(Intercept)", "age", "tissueskin", "sigma"))
  age <- from_frames[from_frames$term == "age", ]
  expect_true(age$lower < age$estimate && age$estimate < age$upper)
  binary <- mutfreq_binary()
  if (nzchar(binary)) {
    text <- system2(binary, c("model", "--format", "tsv", "--covariates", shQuote(covariates_path),
                              "--formula", shQuote("~ age + tissue"), "--group-by", "individual",
                              "--threads", "1", shQuote(counts_path)), stdout = TRUE, stderr = FALSE)
    expect_identical(from_files, mutfreq:::tsv_frame(paste(text, collapse = "\n")))
  }
  # A covariate missing for a subject is the command line's input error, placed in the data frame.
  error <- expect_error(suppressMessages(model(counts, covariates[-3, ], ~ age)),
                        class = "mutfreq_input_error")
  expect_false(grepl(tempdir(), conditionMessage(error), fixed = TRUE))
  expect_error(model(counts, covariates, age ~ tissue), "one-sided")
})
