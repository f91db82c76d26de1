# Problems and warnings of the engine as R conditions. The compiled code returns every problem as
# data (its kind, its lines as the command line prints them, and for an input problem the file
# and line it lies in); this file is the one place that raises them.

condition_classes <- c(
  usage = "mutfreq_usage_error",
  bad_input = "mutfreq_input_error",
  computation = "mutfreq_computation_error",
  output = "mutfreq_output_error"
)

# The lines of a problem with a data frame's place reworded: line L of the CSV text it was given
# as is row L - 1 of the data frame (the header is line 1).
frame_lines <- function(problem, frame_name) {
  lines <- problem$lines
  row <- rep(NA_integer_, length(lines))
  if (!is.null(frame_name) && length(problem$file) == length(lines)) {
    of_frame <- problem$file == frame_name
    row[of_frame] <- as.integer(problem$line[of_frame]) - 1L
    header <- of_frame & !is.na(row) & row == 0L
    whole <- of_frame & is.na(row)
    body <- of_frame & !is.na(row) & row > 0L
    lines[body] <- sprintf("%s, row %d: %s", frame_name, row[body], problem$message[body])
    lines[header] <- sprintf("%s, column names: %s", frame_name, problem$message[header])
    lines[whole] <- sprintf("%s: %s", frame_name, problem$message[whole])
  }
  list(lines = lines, row = row)
}

# Raises the problem returned by the compiled code as an error of class mutfreq_error and of its
# kind (mutfreq_input_error, mutfreq_usage_error, mutfreq_computation_error): its message is the
# command line's lines, and it carries them, with the file, line and data frame row of each.
raise_problem <- function(problem, frame_name = NULL, call = sys.call(-1)) {
  placed <- frame_lines(problem, frame_name)
  condition <- structure(
    class = c(condition_classes[[problem$kind]], "mutfreq_error", "error", "condition"),
    list(
      message = paste(placed$lines, collapse = "\n"), call = call, lines = placed$lines,
      file = if (length(problem$file)) problem$file else NA_character_,
      line = if (length(problem$line)) problem$line else NA_real_,
      row = placed$row
    )
  )
  stop(condition)
}

# Gives each line as an R warning of class mutfreq_warning.
give_warnings <- function(lines, call = sys.call(-1)) {
  for (line in lines) {
    warning(structure(
      class = c("mutfreq_warning", "warning", "condition"),
      list(message = line, call = call)
    ))
  }
}

# Gives each line as an R message of class mutfreq_message.
give_messages <- function(lines, call = sys.call(-1)) {
  for (line in lines) {
    message(structure(
      class = c("mutfreq_message", "message", "condition"),
      list(message = paste0(line, "\n"), call = call)
    ))
  }
}

# The result of a compiled call, or its problem raised; its input warnings given.
checked <- function(result, frame_name = NULL, call = sys.call(-1)) {
  if (!is.null(result$input_warnings)) {
    give_warnings(frame_lines(result$input_warnings, frame_name)$lines, call)
  }
  if (!is.null(result$error)) {
    raise_problem(result$error, frame_name, call)
  }
  result
}
