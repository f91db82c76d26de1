# An interrupt (Ctrl-C) during a call on several threads: sent to this R process by a shell in
# the background, it must stop the work, come back as R's interrupt condition, and leave no
# thread of the pool running.

thread_count <- function() length(list.files("/proc/self/task"))

# Whether this process ignores SIGINT (R CMD check runs the tests so): then no interrupt arrives.
sigint_ignored <- function() {
  status <- readLines("/proc/self/status")
  ignored <- sub("^SigIgn:\\s*", "", status[startsWith(status, "SigIgn:")])
  bitwAnd(strtoi(substring(ignored, nchar(ignored)), 16L), 2L) != 0L
}

test_that("an interrupt stops each command and leaves no thread running", {
  skip_on_cran()
  skip_on_os(c("windows", "mac"))
  skip_if(sigint_ignored(), "SIGINT is ignored in this process")
  counts <- many_subjects(400)
  # Each row: a call that runs far longer than the second after which the interrupt comes.
  calls <- list(
    analyse = function() analyse(counts, replicates = 5000, threads = 3),
    compare = function() compare(example_counts(), simulations = 999999, threads = 3),
    plan = function() plan(c("0.5:48", "1:48"), progenitor_rate = c(0.6, 0.6),
                           fraction = 0.005, simulations = 5000000, threads = 3)
  )
  before <- thread_count()
  for (name in names(calls)) {
    # The shell sleeps in the background, so the call starts at once and is interrupted after a
    # second of work on its threads.
    system2("sh", c("-c", shQuote(sprintf("sleep 1; kill -INT %d", Sys.getpid()))), wait = FALSE)
    started <- Sys.time()
    outcome <- tryCatch(suppressMessages(suppressWarnings(calls[[name]]())),
                        interrupt = function(e) "interrupted")
    expect_identical(outcome, "interrupted", label = name)
    took <- as.numeric(difftime(Sys.time(), started, units = "secs"))
    expect_gt(took, 0.5, label = name)
    expect_lt(took, 30, label = name)
    expect_identical(thread_count(), before, label = name)
  }
  # The engine works on afterwards.
  r <- suppressWarnings(analyse(example_counts(), replicates = 100, threads = 3))
  expect_identical(nrow(r$subjects), 5L)
})
