#' mutfreq: mutant fractions from limiting-dilution PCR
#'
#' The package runs the 'mutfreq' command line's own compiled engine from R: the same readers,
#' the same analysis and the same figures, as tidy data frames with the command line's column
#' names. [analyse()] estimates each subject's allele rates and mutant fraction (the single-hit
#' Poisson model fitted by maximum likelihood, profile-likelihood intervals after Venzon and
#' Moolgavkar (1988), and the classic parametric bootstrap); [compare()] tests subjects against
#' each other; [plan()] finds the wells an experiment needs; [count()] calls the alleles of peak
#' tables; [model()] fits the cohort model of a figure over covariates; [report()] writes the
#' HTML report.
#'
#' Threads: every function that takes `threads` runs its work on the engine's pool of threads
#' (the default is `getOption("mutfreq.threads", 1)`); an interrupt (Ctrl-C) stops the work,
#' waits for the threads started and returns to the prompt.
#'
#' Errors are conditions of class `mutfreq_error` and of a class of their kind
#' (`mutfreq_input_error`, `mutfreq_usage_error`, `mutfreq_computation_error`), whose message is
#' the command line's `FILE:LINE: message` (for a data frame, `NAME, row R: message`); warnings are
#' of class `mutfreq_warning`.
#'
#' @keywords internal
#' @useDynLib mutfreq, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
