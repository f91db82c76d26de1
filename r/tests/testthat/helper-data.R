# The package's example data and the command line's outputs of it.

example_path <- function(name) system.file("extdata", name, package = "mutfreq")

example_counts <- function() utils::read.csv(example_path("subjects.csv"))

# The built command line: $MUTFREQ_BINARY, or mutfreq on the PATH; "" when there is none.
mutfreq_binary <- function() {
  binary <- Sys.getenv("MUTFREQ_BINARY", unset = Sys.which("mutfreq"))
  if (nzchar(binary) && file.exists(binary)) binary else ""
}

# The command line's JSON of `analyse FILE` at the default seed and replicates: from the binary
# when the test can find it, else the fixture tools/r-package made with it.
command_line_json <- function(file = example_path("subjects.csv")) {
  binary <- mutfreq_binary()
  if (nzchar(binary)) {
    text <- system2(binary, c("analyse", "--quiet", "--format", "json", shQuote(file)),
                    stdout = TRUE)
  } else {
    text <- readLines(test_path("fixtures", "subjects.json"))
  }
  jsonlite::fromJSON(paste(text, collapse = "\n"), simplifyVector = FALSE)
}

# A JSON number as a double; null as NA.
json_number <- function(value) if (is.null(value)) NA_real_ else as.numeric(value)

# The example subjects copied `times` times under new names: a longer run for the threads.
many_subjects <- function(times) {
  counts <- example_counts()
  copies <- lapply(seq_len(times), function(i) {
    copy <- counts
    copy$subject <- paste0(copy$subject, "#", i)
    copy
  })
  do.call(rbind, copies)
}
