test_that("bad input is an input error naming the data frame's row", {
  counts <- example_counts()
  # Each row: a change to the example table, the row it lies in, and what the message says.
  rows <- list(
    list(change = function(x) { x$wells[3] <- -1; x }, row = 3L, text = "wells"),
    list(change = function(x) { x$ge[5] <- 0; x }, row = 5L, text = "ge"),
    list(change = function(x) { x$X88[1] <- 200L; x }, row = 1L, text = "88"),
    list(change = function(x) { x$progenitors[7] <- "94/97"; x }, row = 7L, text = "97")
  )
  for (row in rows) {
    bad <- row$change(counts)
    error <- tryCatch(suppressWarnings(analyse(bad)), mutfreq_input_error = function(e) e)
    expect_s3_class(error, "mutfreq_error")
    expect_identical(error$row[1], row$row)
    expect_match(conditionMessage(error), sprintf("^bad, row %d: ", row$row))
    expect_match(conditionMessage(error), row$text, fixed = TRUE)
  }
})

test_that("a data frame the readers cannot take is an input error, never a wrong result", {
  counts <- example_counts()
  rows <- list(
    list(frame = counts[0, ], text = "no rows"),
    list(frame = transform(counts, when = Sys.Date()), text = "column 'when'"),
    list(frame = within(counts, ge <- as.list(ge)), text = "column 'ge'"),
    list(frame = within(counts, ge[2] <- Inf), text = "row 2"),
    list(frame = within(counts, ge[2] <- NA), text = "row 2")
  )
  for (row in rows) {
    error <- expect_error(suppressWarnings(analyse(row$frame)), class = "mutfreq_input_error")
    expect_match(conditionMessage(error), row$text, fixed = TRUE)
  }
  # Whole numbers reach the reader with all their digits, not as 1e+05.
  large <- within(counts, wells <- wells * 1000 + 100000)
  r <- suppressWarnings(analyse(large, replicates = 100))
  expect_identical(r$runs$wells, as.integer(large$wells))
})

test_that("a file's problem is the command line's FILE:LINE: message", {
  folder <- tempfile()
  dir.create(folder)
  path <- file.path(folder, "bad.csv")
  writeLines(c("subject,progenitors,ge,wells,88,94", "A,94,0.5,96,2,40", "A,94,0.5,0,1,30"), path)
  error <- expect_error(analyse(path), class = "mutfreq_input_error")
  expect_match(conditionMessage(error), paste0("^", path, ":3: "))
  expect_identical(error$line[1], 3)
  binary <- mutfreq_binary()
  if (nzchar(binary)) {
    stderr <- suppressWarnings(system2(binary, c("analyse", "-q", shQuote(path)),
                                       stdout = FALSE, stderr = TRUE))
    expect_identical(error$lines, as.vector(stderr))
  }
  expect_error(analyse(file.path(folder, "missing.csv")), "cannot be read",
               class = "mutfreq_input_error")
})

test_that("options out of range are usage errors with the command line's words", {
  counts <- example_counts()
  rows <- list(
    list(args = list(level = 2), text = "--level"),
    list(args = list(replicates = 0), text = "--replicates"),
    list(args = list(threads = 0), text = "--threads"),
    list(args = list(seed = 2^31), text = "--seed"),
    list(args = list(repeat_unit = -1), text = "--repeat-unit"),
    list(args = list(stutter_window = c(2, 1)), text = "--stutter-window")
  )
  for (row in rows) {
    error <- expect_error(do.call(analyse, c(list(counts), row$args)),
                          class = "mutfreq_usage_error")
    expect_match(conditionMessage(error), row$text, fixed = TRUE)
  }
})

test_that("warnings are R warnings and rows of the result", {
  counts <- example_counts()
  caught <- list()
  r <- withCallingHandlers(analyse(counts, replicates = 200), mutfreq_warning = function(w) {
    caught[[length(caught) + 1]] <<- conditionMessage(w)
    invokeRestart("muffleWarning")
  })
  warned <- r$warnings[r$warnings$kind == "warning", ]
  expect_identical(unlist(caught), sprintf("subject %s: %s", warned$subject, warned$text))
  expect_setequal(warned$subject, c("S03", "S04"))
  # An input warning (a row given twice) is given too, with its place.
  doubled <- counts[c(1, 1:nrow(counts)), ]
  messages <- character()
  withCallingHandlers(analyse(doubled, replicates = 200), mutfreq_warning = function(w) {
    messages <<- c(messages, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_true(any(grepl("^doubled, row 2: this row of subject .S01. repeats", messages)))
})
