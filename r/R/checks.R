# The errors the R side writes itself. The arguments are checked by the
# compiled code (src/zarn_r.cpp) and their ranges by the engine; every error
# is raised for the user's call and names the argument.

fail <- function(message, call) stop(simpleError(message, call))

# Numbers the compiled code takes as they are: ints or doubles, a vector or
# a matrix, of any class that says it is numeric (not factors, dates, ...).
is_series <- function(x) {
  is.numeric(x) && typeof(x) %in% c("integer", "double") && base::length(dim(x)) <= 2L
}

# A condition for the first gap (NA or NaN) under gaps = "error".
gap_error <- function(bar, where, call) {
  message <- sprintf(paste0("gap (NA or NaN) at %s; use gaps = \"skip\" to compute over the ",
                            "bars with a value, or gaps = \"propagate\""), where)
  structure(class = c("zarn_gap_error", "error", "condition"),
            list(message = message, call = call, bar = bar))
}

# Raised by the compiled code for the gap the engine found: bar `bar` of
# column `col` of x. frame: for a data frame's column, list(row labels,
# " of column 'name'").
gap_stop <- function(x, bar, col, call, frame) {
  if (is.null(frame)) {
    labels <- NULL
    names <- colnames(x)
    column <- if (NCOL(x) == 1L) ""
              else if (is.null(names)) sprintf(" of column %d", col)
              else sprintf(" of column '%s'", names[col])
  } else {
    labels <- frame[[1L]]
    column <- frame[[2L]]
  }
  label <- bar_label(x, bar, labels)
  where <- sprintf("bar %.0f%s%s", bar, if (is.null(label)) "" else sprintf(" (%s)", label), column)
  stop(gap_error(bar, where, call))
}

# How bar i of x is known besides its number: its time, name or row name.
bar_label <- function(x, i, labels) {
  if (inherits(x, "zoo") && requireNamespace("zoo", quietly = TRUE))
    return(format(zoo::index(x)[i]))
  if (stats::is.ts(x)) {
    p <- stats::tsp(x)
    return(format(p[1L] + (i - 1) / p[3L]))
  }
  names <- if (is.null(dim(x))) names(x) else rownames(x)
  if (!is.null(names)) return(sprintf("'%s'", names[i]))
  if (!is.null(labels)) return(sprintf("row '%s'", labels[i]))
  NULL
}
