# Arguments of the R functions as the command line's options, and data frames as the tables the
# command line reads.

# Named values as options: a_b = x is --a-b=x (each element of a vector once more, as a repeated
# option), TRUE is the flag --a-b, FALSE and NULL nothing.
as_options <- function(values) {
  options <- character()
  for (name in names(values)) {
    value <- values[[name]]
    option <- paste0("--", gsub("_", "-", name, fixed = TRUE))
    if (is.null(value) || identical(value, FALSE)) {
      next
    }
    if (identical(value, TRUE)) {
      options <- c(options, option)
    } else {
      options <- c(options, paste0(option, "=", vapply(value, option_text, "")))
    }
  }
  options
}

# A number as the command line takes it: a whole number with its digits, else the shortest
# decimal that reads back to it, so that an option is the value given.
option_text <- function(value) {
  if (is.numeric(value)) .mf_number_text(as.numeric(value)) else as.character(value)
}

# The columns of a data frame as the readers take them: factors as their labels, and the allele
# columns of a wide table by their sizes where read.csv made syntactic names of them (88 -> X88).
# Any other kind of column (a list, a date) is refused: it has no cell text the readers know.
frame_columns <- function(frame, name = "data frame", call = sys.call(-1)) {
  columns <- lapply(frame, function(column) if (is.factor(column)) as.character(column) else column)
  names(columns) <- sub("^X([0-9]+)$", "\\1", names(frame))
  usable <- vapply(columns, function(column) {
    is.atomic(column) && is.null(dim(column)) && is.null(oldClass(column)) &&
      typeof(column) %in% c("character", "double", "integer", "logical")
  }, TRUE)
  if (!all(usable)) {
    lines <- sprintf("%s, column '%s': a column of %s, not of text, numbers or logicals", name,
                     names(columns)[!usable], vapply(frame[!usable], function(column) {
                       paste(class(column), collapse = "/")
                     }, ""))
    raise_problem(list(kind = "bad_input", lines = lines), call = call)
  }
  columns
}

# The name that stands for a data frame argument in messages: the variable's name, or
# "data frame" for an expression.
frame_name <- function(expression) {
  if (is.name(expression)) as.character(expression) else "data frame"
}

# A data frame written as the CSV text the readers are given, in a file of a fresh temporary
# folder named after it, for the commands that read files.
frame_file <- function(frame, name) {
  folder <- tempfile("mutfreq")
  dir.create(folder)
  path <- file.path(folder, paste0(gsub("[^A-Za-z0-9_.-]", "_", name), ".csv"))
  writeChar(.mf_frame_csv(frame_columns(frame, name)), path, eos = NULL, useBytes = TRUE)
  path
}

# Input files: data frames written to files (see frame_file), paths as given. The attribute
# "frames" names the files written by the data frames' names.
input_files <- function(inputs, names) {
  frames <- character()
  paths <- unlist(Map(function(input, name) {
    if (!is.data.frame(input)) return(path.expand(as.character(input)))
    path <- frame_file(input, name)
    frames[[name]] <<- path
    path
  }, inputs, names), use.names = FALSE)
  structure(paths, frames = frames)
}

default_threads <- function() {
  getOption("mutfreq.threads", 1L)
}
