# Argument checks shared by the batch functions and the streams. Each error
# names the argument and is raised for the call of the exported function.

max_length <- 2^30 - 1 # the library forms 2 * length + 1 in 32 bits
max_smooth <- 2^31 - 1
gap_policies <- c("skip", "propagate", "error")
seeds <- c("value", "empty")

fail <- function(message, call) stop(simpleError(message, call))

check_whole <- function(value, name, largest, call) {
  ok <- is.numeric(value) && !is.object(value) && length(value) == 1L &&
    !is.na(value) && value >= 1 && value <= largest && value == trunc(value)
  if (!ok) {
    got <- if (is.atomic(value) && length(value) == 1L && is.na(value)) "NA"
           else if (is.numeric(value) && length(value) == 1L) format(value, digits = 15)
           else if (is.numeric(value)) sprintf("%d numbers", length(value))
           else sprintf("an object of class \"%s\"", class(value)[1L])
    fail(sprintf("'%s' must be a whole number in 1 ... %.0f, not %s", name, largest, got),
         call)
  }
  as.integer(value)
}

check_length <- function(length, call) check_whole(length, "length", max_length, call)

check_smooth <- function(smooth, call) check_whole(smooth, "smooth", max_smooth, call)

# One of `choices`, by exact or partial name as match.arg() takes it; the
# default (the whole vector of choices) is the first.
check_choice <- function(value, name, choices, call) {
  if (identical(value, choices)) return(choices[1L])
  if (is.character(value) && length(value) == 1L && !is.na(value)) {
    i <- pmatch(value, choices)
    if (!is.na(i)) return(choices[i])
  }
  got <- if (is.character(value) && length(value) == 1L) sprintf("\"%s\"", value)
         else deparse1(value)
  fail(sprintf("'%s' must be one of %s, not %s", name,
               paste0("\"", choices, "\"", collapse = ", "), got), call)
}

# NA, a number or NULL (the library's marker), as the C code takes it.
check_empty <- function(empty, call) {
  if (is.null(empty)) return(NULL)
  if ((is.numeric(empty) || is.logical(empty)) && !is.object(empty) &&
      length(empty) == 1L && (is.numeric(empty) || is.na(empty)))
    return(as.double(empty))
  fail("'empty' must be NA, a single number, or NULL for the library's marker", call)
}

# A condition for the first gap (NA or NaN) under gaps = "error".
gap_error <- function(bar, where, call) {
  message <- sprintf(paste0("gap (NA or NaN) at %s; use gaps = \"skip\" to compute over the ",
                            "bars with a value, or gaps = \"propagate\""), where)
  structure(class = c("zarn_gap_error", "error", "condition"),
            list(message = message, call = call, bar = bar))
}
