#' Read count tables
#'
#' Reads one or more count tables as the command line does (wide, long or classic batch records;
#' comma, tab or semicolon separated, detected from the first line that is not blank or a `#`
#' comment) and returns their subjects in the long layout.
#'
#' @param path Paths of the files, read in order; subjects may span several files.
#' @param delimiter `"auto"` (the default), `"comma"`, `"tab"` or `"semicolon"` (with decimal
#'   commas).
#' @return A data frame with one row per subject, run and allele: `subject`, `run` (from 1),
#'   `ge`, `wells`, `allele` (its size), `seen` (the wells in which it was seen) and
#'   `progenitor` (logical). [analyse()] takes it as it stands.
#' @examples
#' counts <- read_counts(system.file("extdata", "example_long.tsv", package = "mutfreq"))
#' head(counts)
#' @export
read_counts <- function(path, delimiter = "auto") {
  result <- checked(.mf_read_counts(path.expand(as.character(path)), delimiter))
  give_warnings(result$warnings$lines)
  result$counts
}
