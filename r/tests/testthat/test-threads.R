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

test_that("an interrupt stops analyse and leaves no thread running", {
  skip_on_cran()
  skip_on_os(c("windows", "mac"))
  skip_if(sigint_ignored(), "SIGINT is ignored in this process")
  counts <- many_subjects(400)
  before <- thread_count()
  system(sprintf("sleep 1; kill -INT %d", Sys.getpid()), wait = FALSE)
  started <- Sys.time()
  outcome <- tryCatch(suppressWarnings(analyse(counts, replicates = 5000, threads = 3)),
                      interrupt = function(e) "interrupted")
  expect_identical(outcome, "interrupted")
  expect_lt(as.numeric(difftime(Sys.time(), started, units = "secs")), 30)
  expect_identical(thread_count(), before)
  # The engine works on afterwards.
  r <- suppressWarnings(analyse(example_counts(), replicates = 100, threads = 3))
  expect_identical(nrow(r$subjects), 5L)
})
