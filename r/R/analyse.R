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
#' @return A list of class `mutfreq_analysis` of five data frames, with the column names and
#'   cells of the command line's TSV output (NA where a figure has no value, `Inf` for an
#'   interval end that nothing bounds):
#'   \describe{
#'     \item{subjects}{one row per subject, the columns of `mutfreq analyse --format tsv`
#'       (`mutant_fraction`, `mutant_fraction_likelihood_lower`, ...); lists of several values
#'       (per run, per size) are text joined by `;`, as there.}
#'     \item{alleles}{one row per subject and allele, the columns of `--format tsv --alleles`.}
#'     \item{runs}{one row per subject and run: `run` (from 1), `ge`, `wells`, `estimated_ge`
#'       and its likelihood interval.}
#'     \item{spectrum}{one row per subject and lineage (1: the smaller progenitor): its
#'       `progenitor`, each figure of the mutation spectrum with `_lower` and `_upper`, and
#'       `largest_expansion` and `largest_contraction` (in repeats).}
#'     \item{warnings}{one row per finding of a subject: `subject`, `kind` (`warning` or
#'       `note`), `cause` (a stable name) and `text`.}
#'   }
#'   Each subject's warnings and the input's are also given as R warnings (class
#'   `mutfreq_warning`), its notes as R messages (class `mutfreq_message`). An input that cannot
#'   be read is an error of class `mutfreq_input_error`.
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
    stutter_window <- paste(.mf_number_text(as.numeric(stutter_window)), collapse = ":")
  }
  options <- as_options(list(
    seed = seed, replicates = replicates, level = level, repeat_unit = repeat_unit,
    stutter_window = stutter_window, threads = threads, delimiter = delimiter
  ))
  name <- NULL
  if (is.data.frame(counts)) {
    name <- frame_name(substitute(counts))
    result <- .mf_analyse(options, character(), frame_columns(counts, name), name)
    input <- counts
  } else {
    input <- path.expand(as.character(counts))
    result <- .mf_analyse(options, input, NULL, "")
  }
  result <- checked(result, name)
  findings <- result$warnings
  said <- sprintf("subject %s: %s", findings$subject, findings$text)
  give_warnings(said[findings$kind == "warning"])
  give_messages(said[findings$kind != "warning"])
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
