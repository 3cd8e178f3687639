#' Average velocity and average acceleration of price series
#'
#' `avg_vel()` is the mean slope over the last `length` bars, smoothed by an
#' exponential moving average of length `smooth` and scaled by
#' `200 / length`. `avg_acc()` is 100 times the mean slope, over the same
#' `length`, of the smoothed (unscaled) velocity. Both are computed by the
#' zarn library in binary32, with the same bits on every platform.
#'
#' Each value of `x` is rounded to binary32 (single precision) by a C cast
#' before the library sees it, and each result is a binary32 value widened
#' exactly to a double.
#'
#' In `avg_vel()`, bars 1 ... `length` have no value; bar `length + 1` holds
#' the unsmoothed, unscaled mean slope, the seed of the smoothing (the
#' library's value), or no value with `seed = "empty"`, so that every value
#' is in the scaled units; from bar `length + 2` on the values are smoothed
#' and scaled. In `avg_acc()`, bars 1 ... `2 * length + 1` have no value.
#'
#' @param x the prices, oldest bar first: a numeric vector, a numeric
#'   matrix (one series per column), a data frame (each numeric column is a
#'   series; other columns are kept as they are), or a `ts`, `zoo` or `xts`
#'   object (one series per column).
#' @param length the look-back: a whole number in 1 ... 2^30 - 1.
#' @param smooth the length of the exponential smoothing, whose factor is
#'   `2 / (smooth + 1)`: a whole number in 1 ... 2^31 - 1; 1 means no
#'   smoothing.
#' @param gaps what an `NA` or `NaN` in `x` is:
#'   * `"skip"` (the default): a missing bar. Each series is computed with
#'     its gaps left out and each result goes back to its bar; gap bars get
#'     no value. Leading gaps (a series that starts later) are the common
#'     case.
#'   * `"propagate"`: a number, as the library takes it; every later bar
#'     that looks back on it is `NaN`.
#'   * `"error"`: an error (of class `zarn_gap_error`) naming the first gap
#'     by its bar, its index or name, and its column.
#'
#'   Without gaps in `x`, every policy gives the library's bits.
#' @param seed `"value"` (the default) or `"empty"`: whether bar
#'   `length + 1` of the velocity holds the seed of the smoothing.
#' @param empty what bars without a value hold: `NA` (the default), any
#'   number, or `NULL` for the library's own marker (3.4e38 rounded to
#'   binary32, 3.3999999521443642e38).
#'
#' @return An object of the same kind as `x`, with the same dimensions,
#'   names, index and other attributes (for `xts`, its `tclass` and `tzone`),
#'   holding doubles: one result per bar, `empty` where a bar has no value.
#'   For a data frame, the data frame with each numeric column replaced by
#'   its result.
#'
#' @examples
#' # The library's worked example: velocity and acceleration of squares.
#' avg_vel(c(0, 1, 4, 9, 16, 25), 1, 1)
#' avg_acc(c(0, 1, 4, 9, 16, 25), 1, 1)
#'
#' # One result per column of a matrix; a gap is left out by default.
#' prices <- cbind(a = c(10, 11, 13, 12, 15, 16), b = c(NA, 20, 21, 23, 22, 25))
#' avg_vel(prices, 2, 3)
#' avg_vel(prices, 2, 3, gaps = "propagate")
#'
#' if (requireNamespace("xts", quietly = TRUE) && requireNamespace("TTR", quietly = TRUE)) {
#'   data("ttrc", package = "TTR")
#'   close <- xts::xts(ttrc$Close, order.by = ttrc$Date)
#'   tail(avg_vel(close, 14, 3))   # an xts object on the same dates
#' }
#' @export
avg_vel <- function(x, length, smooth, gaps = c("skip", "propagate", "error"),
                    seed = c("value", "empty"), empty = NA) {
  call <- sys.call()
  len <- check_length(length, call)
  smooth <- check_smooth(smooth, call)
  gaps <- check_choice(gaps, "gaps", gap_policies, call)
  seed <- check_choice(seed, "seed", seeds, call)
  empty <- check_empty(empty, call)
  run(x, 0L, len, smooth, gaps, if (seed == "empty") len + 1 else len, empty, call)
}

#' @rdname avg_vel
#' @export
avg_acc <- function(x, length, smooth, gaps = c("skip", "propagate", "error"), empty = NA) {
  call <- sys.call()
  len <- check_length(length, call)
  smooth <- check_smooth(smooth, call)
  gaps <- check_choice(gaps, "gaps", gap_policies, call)
  empty <- check_empty(empty, call)
  run(x, 1L, len, smooth, gaps, 2 * len + 1, empty, call)
}

# Numbers the C code takes as they are: ints or doubles, a vector or a
# matrix, of any class that says it is numeric (not factors, dates, ...).
is_series <- function(x) {
  is.numeric(x) && typeof(x) %in% c("integer", "double") && base::length(dim(x)) <= 2L
}

run <- function(x, kind, len, smooth, gaps, first, empty, call) {
  if (is.data.frame(x)) {
    series <- vapply(x, is_series, logical(1))
    if (!any(series)) fail("'x' is a data frame without numeric columns", call)
    labels <- if (.row_names_info(x) > 0L) row.names(x) else NULL
    for (i in which(series)) {
      x[[i]] <- compute(x[[i]], kind, len, smooth, gaps, first, empty, call,
                        labels, sprintf(" of column '%s'", names(x)[i]))
    }
    return(x)
  }
  if (!is_series(x)) {
    what <- if (base::length(dim(x)) > 2L) sprintf("an array of %d dimensions", base::length(dim(x)))
            else sprintf("an object of class \"%s\"", class(x)[1L])
    fail(paste0("'x' must be a numeric vector, matrix, data frame, ts, zoo or xts object, ",
                "not ", what), call)
  }
  compute(x, kind, len, smooth, gaps, first, empty, call, NULL, NULL)
}

compute <- function(x, kind, len, smooth, gaps, first, empty, call, labels, column) {
  if (gaps == "error") {
    gap <- is.na(unclass(x))
    if (any(gap)) {
      at <- which(gap)[1L] - 1
      rows <- NROW(x)
      bar <- at %% rows + 1
      col <- at %/% rows + 1
      if (is.null(column)) {
        names <- colnames(x)
        column <- if (NCOL(x) == 1L) ""
                  else if (is.null(names)) sprintf(" of column %d", col)
                  else sprintf(" of column '%s'", names[col])
      }
      label <- bar_label(x, bar, labels)
      where <- sprintf("bar %d%s%s", bar,
                       if (is.null(label)) "" else sprintf(" (%s)", label), column)
      stop(gap_error(bar, where, call))
    }
  }
  .Call(C_zarn_batch, x, kind, len, smooth, gaps == "propagate", first, empty)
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
