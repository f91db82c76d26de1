# compare, plan, count and report: the command line's commands, parsed by its own parser from the
# options the arguments make (as_options) and run by its own code; their TSV output as a data
# frame by the same converter as analyse's tables.

# Runs `mutfreq ARGUMENTS` and returns its outputs (paths and texts). The notes the command line
# shows on standard error are R messages of class mutfreq_message. `frames`: the files written
# for data frames (frame_file), named by the data frames' names, whose places in the lines of a
# problem are reworded as the data frames' rows.
run_command <- function(arguments, frames = character(), call = sys.call(-1)) {
  result <- .mf_run(arguments)
  if (!is.null(result$error)) {
    result$error$lines <- frame_places(result$error$lines, frames)
  }
  result <- checked(result, call = call)
  give_messages(frame_places(result$notes, frames), call)
  result
}

# "PATH:LINE: message" of a file written for a data frame as "NAME, row LINE - 1: message" (the
# header is line 1), "PATH: message" as "NAME: message".
frame_places <- function(lines, frames) {
  for (name in names(frames)) {
    path <- frames[[name]]
    for (i in seq_along(lines)) {
      if (!startsWith(lines[i], paste0(path, ":"))) next
      rest <- substring(lines[i], nchar(path) + 2L)
      line <- regmatches(rest, regexpr("^[0-9]+(?=: )", rest, perl = TRUE))
      lines[i] <- if (length(line)) {
        sprintf("%s, row %d: %s", name, as.integer(line) - 1L,
                substring(rest, nchar(line) + 3L))
      } else {
        paste0(name, ":", rest)
      }
    }
  }
  lines
}

# A TSV output as a data frame; its '#' lines (a count table's provenance and notes) are kept as
# the attribute "comments".
tsv_frame <- function(text) {
  lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
  comments <- startsWith(lines, "#")
  frame <- .mf_tsv_frame(paste(lines[!comments], collapse = "\n"))
  if (any(comments)) attr(frame, "comments") <- lines[comments]
  frame
}

# The text the command wrote to standard output.
standard_output <- function(result) {
  result$texts[result$paths %in% c("", "-")][1]
}

#' Compare the mutant fractions of subjects
#'
#' The command line's `mutfreq compare`: every subject of the count tables against the others by
#' likelihood-ratio tests of their mutant fractions (Holm-adjusted over the pairs, calibrated by a
#' parametric bootstrap after Davison and Hinkley (1997)), with the ratio and difference of each
#' pair and their profile-likelihood intervals; or, given four numbers, the Z test of two fractions
#' and their standard errors.
#'
#' @param counts Count tables: a data frame as [analyse()] takes it, paths of files, or a list of
#'   both; or four numbers `c(F1, SE1, F2, SE2)`.
#' @param subjects The subjects to compare (default all).
#' @param level Coverage of every interval.
#' @param measure The figure compared: `"fraction"` (the mutant fraction), or one of the
#'   spectrum's (`"expansion"`, `"contraction"`, `"lineage"`, as `mutfreq compare --help` lists).
#' @param simulations Draws of the parametric bootstrap per test (0: chi-square p-values only).
#' @param seed Seed of those draws.
#' @param threads Threads of the engine's pool.
#' @param ... Further options of `mutfreq compare` by name (`lineage = "larger"`,
#'   `repeat_unit = 3`, `stutter_window = "-1:-1"`).
#' @return A data frame with the columns of `mutfreq compare --format tsv`: one row per test
#'   (`comparison` is `all` for the test of every subject at once, `pair` for each pair).
#' @examples
#' counts <- read.csv(system.file("extdata", "subjects.csv", package = "mutfreq"))
#' tests <- compare(counts, subjects = c("S01", "S02"), simulations = 99)
#' tests[, c("comparison", "first", "second", "p_two_sided", "ratio")]
#' compare(c(0.0162, 0.0047, 0.0047, 0.0030))
#' @export
compare <- function(counts, subjects = NULL, level = 0.95, measure = "fraction",
                    simulations = 999, seed = 12345, threads = default_threads(), ...) {
  if (is.numeric(counts)) {
    inputs <- .mf_number_text(as.numeric(counts))
  } else {
    name <- if (is.data.frame(counts)) frame_name(substitute(counts)) else "counts"
    if (is.data.frame(counts) || !is.list(counts)) counts <- list(counts)
    names <- if (length(counts) == 1) name else paste0(name, "[[", seq_along(counts), "]]")
    inputs <- input_files(counts, names)
  }
  if (!is.null(subjects)) {
    # The command line's list of names: CSV-quoted where a name holds a comma or a quote.
    quoted <- ifelse(grepl("[,\"]", subjects), paste0('"', gsub('"', '""', subjects), '"'),
                     subjects)
    subjects <- paste(quoted, collapse = ",")
  }
  options <- if (is.numeric(counts)) {
    as_options(list(level = level, ...))
  } else {
    as_options(list(subjects = subjects, level = level, measure = measure,
                    simulations = simulations, seed = seed, threads = threads, ...))
  }
  result <- run_command(c("compare", "--format=tsv", options, "--", inputs), attr(inputs, "frames"))
  tsv_frame(standard_output(result))
}

#' Plan an experiment: how many wells
#'
#' The command line's `mutfreq plan`: the closed-form figures and simulated experiments of a
#' design, and the search for the wells a target needs (an interval width, a power against
#' another fraction).
#'
#' @param runs The runs of a subject: a data frame with columns `ge` and `wells`, or text
#'   `"GE:WELLS"` per run.
#' @param progenitor_rate Rate of each progenitor allele (copies per doubled ge): one value for a
#'   homozygous subject, two for a heterozygous one.
#' @param fraction The mutant fraction planned for.
#' @param seed Seed of the simulations.
#' @param threads Simulations run at once, on the engine's pool of threads.
#' @param ... Further options of `mutfreq plan` by name (`compare_to = 0.02`, `power = 0.8`,
#'   `target_width = 0.03`, `simulations = 1000`).
#' @return A data frame of one row with the columns of `mutfreq plan --format tsv`.
#' @examples
#' design <- data.frame(ge = c(0.5, 1), wells = c(48, 48))
#' p <- plan(design, progenitor_rate = c(0.6, 0.6), fraction = 0.005, simulations = 200)
#' p[, c("wells", "p_no_mutant_seen", "likelihood_coverage")]
#' @export
plan <- function(runs, progenitor_rate, fraction, seed = 12345, threads = default_threads(),
                 ...) {
  if (is.data.frame(runs)) {
    runs <- paste(.mf_number_text(as.numeric(runs$ge)), .mf_number_text(as.numeric(runs$wells)),
                  sep = ":")
  }
  options <- as_options(list(run = runs, progenitor_rate = progenitor_rate, fraction = fraction,
                             seed = seed, threads = threads, ...))
  result <- run_command(c("plan", "--quiet", "--format=tsv", options))
  tsv_frame(standard_output(result))
}

#' Count the alleles of peak tables
#'
#' The command line's `mutfreq count`: calls the alleles of every well from peak tables (a sizing
#' program's exports) with a sample sheet that names each well's subject and run, and counts the
#' wells in which each allele was seen.
#'
#' @param peaks Paths of the peak tables.
#' @param sheet Path of the sample sheet.
#' @param repeat_unit Bin at whole repeats of this many bp from each subject's progenitors (give
#'   this or `bin_width`).
#' @param bin_width Bin by clustering sizes into bins no wider than this many bp.
#' @param ... Further options of `mutfreq count` by name (`marker = "D5S1"`,
#'   `min_height = 100`).
#' @return The count table in the wide layout, as a data frame that [analyse()] takes; the
#'   table's `#` lines (its inputs with their SHA-256, the options, the calling's notes and
#'   warnings) are its attribute `comments`. The notes are also R messages.
#' @examples
#' extdata <- system.file("extdata", package = "mutfreq")
#' counts <- count(file.path(extdata, "peaks_export.txt"), file.path(extdata, "peaks_sheet.csv"),
#'                 repeat_unit = 4, marker = "D5S1")
#' counts
#' @export
count <- function(peaks, sheet, repeat_unit = NULL, bin_width = NULL, ...) {
  options <- as_options(list(samples = path.expand(sheet), repeat_unit = repeat_unit,
                             bin_width = bin_width, ...))
  result <- run_command(c("count", "--format=tsv", options, "--", path.expand(peaks)))
  tsv_frame(standard_output(result))
}

#' Write the HTML report of an analysis
#'
#' Writes the command line's self-contained HTML report (`mutfreq analyse --report`) of the input
#' and settings of an [analyse()] result: the analysis is run again with them, so the report's
#' figures are the result's.
#'
#' @param result What [analyse()] returned.
#' @param file Path of the HTML file to write (replaced).
#' @return `file`, invisibly.
#' @examples
#' counts <- read.csv(system.file("extdata", "subjects.csv", package = "mutfreq"))
#' r <- suppressWarnings(analyse(counts, replicates = 200))
#' path <- report(r, tempfile(fileext = ".html"))
#' file.size(path)
#' @export
report <- function(result, file) {
  if (!inherits(result, "mutfreq_analysis")) {
    stop("result must be what analyse() returned", call. = FALSE)
  }
  input <- attr(result, "input")
  inputs <- if (is.data.frame(input)) frame_file(input, attr(result, "input_name")) else input
  file <- path.expand(file)
  run <- suppressWarnings(run_command(c("analyse", "--quiet", attr(result, "options"),
                                        "--report", file, "--", inputs)))

  text <- run$texts[run$paths == file]
  connection <- file(file, "wb")
  on.exit(close(connection))
  writeBin(charToRaw(enc2utf8(text)), connection)
  invisible(file)
}

#' Fit the cohort model of a figure over covariates
#'
#' The command line's `mutfreq model`: the cohort model of one figure of every subject (the mutant
#' fraction, the expansion or contraction fraction, or a lineage's mean change), link(theta_i) =
#' x_i' beta + sigma z_g(i) with a normal random intercept per group (logit link for the fractions,
#' identity for the mean change), fitted to the subjects' profile likelihoods by maximum likelihood
#' with adaptive Gauss-Hermite quadrature over the random intercept (Pinheiro and Bates 1995),
#' profile-likelihood intervals and likelihood-ratio tests of each term; the formula is read as R reads its right-hand side (treatment contrasts, `a:b`,
#' `a*b`, `-`, `0`), and the coefficients are named as R names them.
#'
#' @param counts Count tables: a data frame as [analyse()] takes it, or paths of files.
#' @param covariates The covariates: a data frame, or the path of a table, with a column
#'   `subject` naming each subject of the counts once.
#' @param formula A one-sided formula, e.g. `~ age + tissue`.
#' @param figure `"fraction"` (the default), `"expansion"`, `"contraction"` or `"mean-change"`.
#' @param group_by The covariates' column naming each subject's group, which shares one random
#'   intercept (default: each subject its own).
#' @param level Coverage of the likelihood intervals.
#' @param seed Seed of the parametric bootstrap that calibrates the tests.
#' @param threads Threads of the engine's pool.
#' @param ... Further options of `mutfreq model` by name (`reference = "tissue=skin"`,
#'   `two_stage = TRUE`, `lineage = "smaller"`).
#' @return A data frame with the columns of `mutfreq model --format tsv`: one row per
#'   coefficient (on the link scale and on the figure's scale, with profile-likelihood intervals
#'   and the likelihood-ratio test of its term), then sigma.
#' @examples
#' extdata <- system.file("extdata", package = "mutfreq")
#' counts <- read.csv(file.path(extdata, "cohort_counts.csv"))
#' covariates <- read.csv(file.path(extdata, "cohort_covariates.csv"))
#' fit <- model(counts, covariates, formula = ~ age + tissue, group_by = "individual")
#' fit[, 1:6]
#' @export
model <- function(counts, covariates, formula = ~age, figure = "fraction", group_by = NULL,
                  level = 0.95, seed = 12345, threads = default_threads(), ...) {
  if (!inherits(formula, "formula") || length(formula) != 2) {
    stop("formula must be a one-sided formula such as ~ age", call. = FALSE)
  }
  counts_name <- if (is.data.frame(counts)) frame_name(substitute(counts)) else "counts"
  covariates_name <- if (is.data.frame(covariates)) frame_name(substitute(covariates)) else
    "covariates"
  inputs <- input_files(list(counts), counts_name)
  table <- input_files(list(covariates), covariates_name)
  text <- paste("~", paste(deparse(formula[[2]], width.cutoff = 500L), collapse = " "))
  options <- as_options(list(covariates = table, formula = text, figure = figure,
                             group_by = group_by, level = level, seed = seed,
                             threads = threads, ...))
  result <- run_command(c("model", "--format=tsv", options, "--", inputs),
                        c(attr(inputs, "frames"), attr(table, "frames")))
  tsv_frame(standard_output(result))
}
