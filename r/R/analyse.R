#' Analyse every subject of a count table
#'
#' Each subject gets the command line's whole analysis (`mutfreq analyse`): the classic rate
#' estimate with its parametric bootstrap, the maximum-likelihood rate of every allele under the
#' single-hit Poisson model with its profile-likelihood interval, the mutant fraction, the model
#' checks and the spectrum of expansions and contractions. The figures are the command line's
#' for the same input and seed, bit for bit.
#'
#' @param counts A data frame in the wide layout (`subject`, `progenitors`, `ge`, `wells` and one
#'   column per allele size, as [utils::read.csv()] reads such a file; `X88` is taken for `88`)
#'   or the long layout (`subject`, `run`, `ge`, `wells`, `allele`, `seen`, `progenitor`, as
#'   [read_counts()] returns), or the paths of count table files.
#' @param seed Seed of the bootstrap, a 32-bit integer.
#' @param replicates Bootstrap replicates.
#' @param level Coverage of every interval, strictly between 0 and 1.
#' @param repeat_unit Base pairs per repeat: each mutant's change in repeats is
#'   (size - progenitor) / repeat_unit.
#' @param stutter_window `NULL`, or two numbers `c(low, high)`: the changes in repeats (both ends
#'   included) set apart as PCR stutter.
#' @param threads Subjects analysed at once, on the engine's pool of threads.
#' @param delimiter Field separator of files: `"auto"`, `"comma"`, `"tab"` or `"semicolon"`.
#' @return A list of class `mutfreq_analysis` of five data frames, with the column names of the
#'   command line's TSV and JSON outputs:
#'   \describe{
#'     \item{subjects}{one row per subject, the columns of `mutfreq analyse --format tsv`
#'       (`mutant_fraction`, `mutant_fraction_likelihood_lower`, ...); lists of several values
#'       (per run, per size) are text joined by `;`, as there.}
#'     \item{alleles}{one row per subject and allele, the columns of `--format tsv --alleles`.}
#'     \item{runs}{one row per subject and run: `ge`, `wells`, `estimated_ge` and its likelihood
#'       interval.}
#'     \item{spectrum}{one row per figure of the mutation spectrum: the subject's
#'       `expansion_fraction` and `contraction_fraction` (`lineage` NA), then each lineage's, with
#'       `estimate`, `lower`, `upper` and, for a largest change, the allele `size`.}
#'     \item{warnings}{one row per warning of a subject (`subject`, `warning`).}
#'   }
#'   Each subject's warnings and the input's are also given as R warnings (class
#'   `mutfreq_warning`). An input that cannot be read is an error of class `mutfreq_input_error`.
#' @examples
#' counts <- read.csv(system.file("extdata", "subjects.csv", package = "mutfreq"))
#' r <- suppressWarnings(analyse(counts, replicates = 200))
#' r$subjects[, c("subject", "mutant_fraction", "mutant_fraction_likelihood_lower",
#'                "mutant_fraction_likelihood_upper")]
#' head(r$alleles)
#' @export
analyse <- function(counts, seed = 12345, replicates = 1000, level = 0.95, repeat_unit = 1,
                    stutter_window = NULL, threads = default_threads(), delimiter = "auto") {
  if (!is.null(stutter_window)) {
    if (!is.numeric(stutter_window) || length(stutter_window) != 2) {
      stop("stutter_window must be NULL or two numbers c(low, high)", call. = FALSE)
    }
    stutter_window <- paste(.mf_shortest(as.numeric(stutter_window)), collapse = ":")
  }
  options <- as_options(list(
    seed = seed, replicates = replicates, level = level, repeat_unit = repeat_unit,
    stutter_window = stutter_window, threads = threads, delimiter = delimiter
  ))
  name <- NULL
  if (is.data.frame(counts)) {
    name <- frame_name(substitute(counts))
    result <- .mf_analyse(options, character(), frame_columns(counts), name)
    input <- counts
  } else {
    input <- path.expand(as.character(counts))
    result <- .mf_analyse(options, input, NULL, "")
  }
  result <- checked(result, name)
  warnings <- result$warnings
  give_warnings(sprintf("subject %s: %s", warnings$subject, warnings$warning))
  structure(
    result[c("subjects", "alleles", "runs", "spectrum", "warnings")],
    class = "mutfreq_analysis",
    input = input, input_name = if (is.null(name)) "counts" else name, options = options
  )
}

#' @export
print.mutfreq_analysis <- function(x, ...) {
  cat(sprintf("mutfreq analysis of %d subjects (%d warnings)\n", nrow(x$subjects),
              nrow(x$warnings)))
  print(x$subjects[, c("subject", "mutant_fraction", "mutant_fraction_likelihood_lower",
                       "mutant_fraction_likelihood_upper")], ...)
  invisible(x)
}
