#' Average velocity and average acceleration of price series
#'
#' `avg_vel()` is the mean slope over the last `length` bars, smoothed by an
#' exponential moving average of length `smooth` and scaled by
#' `200 / length`. `avg_acc()` is 100 times the mean slope, over the same
#' `length`, of the smoothed (unscaled) velocity. `avg_vel_acc()` gives both
#' from one pass over the prices. All are computed by the zarn library in
#' binary32, with the same bits on every platform.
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
#' Results are named for what was computed, as TTR names its indicators: a
#' single series' result is the column `avg_vel` (or `avg_acc`), and the
#' results of several named columns are `<column>.avg_vel`. So
#' `merge(close, TTR::EMA(close), avg_vel(close, 14, 3))` has the columns
#' `Close`, `EMA` and `avg_vel`. `keep_names = TRUE` keeps the input's
#' names instead. A vector's names (one per bar) are always kept.
#'
#' Errors name the argument and the call: a `length` or `smooth` out of
#' range, a missing one, a `gaps` that is not a policy, an `x` that is not
#' numbers. A gap under `gaps = "error"` is of class `zarn_gap_error`.
#'
#' @param x the prices, oldest bar first: a numeric vector, a numeric
#'   matrix (one series per column), a data frame (each numeric column is a
#'   series; other columns are kept as they are), or a `ts`, `zoo` or `xts`
#'   object (one series per column).
#' @param length the look-back: a whole number in 1 ... 2^30 - 1. No
#'   default.
#' @param smooth the length of the exponential smoothing, whose factor is
#'   `2 / (smooth + 1)`: a whole number in 1 ... 2^31 - 1; 1 means no
#'   smoothing. No default.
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
#' @param keep_names `FALSE` (the default): columns are named for the
#'   result, as above; `TRUE`: the result has the input's column names.
#'
#' @return `avg_vel()` and `avg_acc()`: an object of the same kind as `x`,
#'   with the same dimensions, index and other attributes (for `xts`, its
#'   `tclass` and `tzone`), holding doubles: one result per bar, `empty`
#'   where a bar has no value. For a data frame, the data frame with each
#'   numeric column replaced by its result.
#'
#'   `avg_vel_acc()`: both, as two columns (`avg_vel`, `avg_acc`) for each
#'   series of `x`, in an object of `x`'s kind on its index: an `xts`,
#'   `zoo` or `ts` object, a matrix for a vector or a matrix (a vector's
#'   names become its row names), or a data frame whose numeric columns are
#'   each replaced by the two. They are the bits of `avg_vel()` and
#'   `avg_acc()`.
#'
#' @examples
#' # The library's worked example: velocity and acceleration of squares.
#' avg_vel(c(0, 1, 4, 9, 16, 25), 1, 1)
#' avg_acc(c(0, 1, 4, 9, 16, 25), 1, 1)
#' avg_vel_acc(c(0, 1, 4, 9, 16, 25), 1, 1)
#'
#' # One result per column of a matrix; a gap is left out by default.
#' prices <- cbind(a = c(10, 11, 13, 12, 15, 16), b = c(NA, 20, 21, 23, 22, 25))
#' avg_vel(prices, 2, 3)
#' avg_vel(prices, 2, 3, gaps = "propagate", keep_names = TRUE)
#'
#' if (requireNamespace("xts", quietly = TRUE) && requireNamespace("TTR", quietly = TRUE)) {
#'   data("ttrc", package = "TTR")
#'   close <- xts::xts(ttrc[, "Close", drop = FALSE], order.by = ttrc$Date)
#'   tail(merge(close, TTR::EMA(close, 14), avg_vel(close, 14, 3)))
#'   tail(avg_vel_acc(close, 14, 3))   # an xts object on the same dates
#' }
#' @export
avg_vel <- function(x, length, smooth, gaps = c("skip", "propagate", "error"),
                    seed = c("value", "empty"), empty = NA, keep_names = FALSE) {
  if (is.data.frame(x)) {
    length; smooth  # a missing one is an error of this call
    return(on_frame(x, 0L, length, smooth, gaps, seed, empty, keep_names, sys.call()))
  }
  .Call(C_zarn_r_batch, x, 0L, length, smooth, gaps, seed, empty, keep_names, sys.call(), NULL)
}

#' @rdname avg_vel
#' @export
avg_acc <- function(x, length, smooth, gaps = c("skip", "propagate", "error"), empty = NA,
                    keep_names = FALSE) {
  if (is.data.frame(x)) {
    length; smooth  # a missing one is an error of this call
    return(on_frame(x, 1L, length, smooth, gaps, "value", empty, keep_names, sys.call()))
  }
  .Call(C_zarn_r_batch, x, 1L, length, smooth, gaps, "value", empty, keep_names, sys.call(), NULL)
}

#' @rdname avg_vel
#' @export
avg_vel_acc <- function(x, length, smooth, gaps = c("skip", "propagate", "error"),
                        seed = c("value", "empty"), empty = NA) {
  if (is.data.frame(x)) {
    length; smooth  # a missing one is an error of this call
    return(on_frame(x, 2L, length, smooth, gaps, seed, empty, FALSE, sys.call()))
  }
  like(x, .Call(C_zarn_r_batch, x, 2L, length, smooth, gaps, seed, empty, FALSE, sys.call(), NULL))
}

# The matrix `both` (a row per bar of x) as an object of x's kind, on its
# index.
like <- function(x, both) {
  if (stats::is.ts(x)) {
    p <- stats::tsp(x)
    return(stats::ts(both, start = p[1L], frequency = p[3L]))
  }
  if (!is.object(x)) return(both)
  kept <- attributes(x)
  kept[c("dim", "dimnames", "names")] <- NULL
  attributes(both) <- c(attributes(both), kept)
  both
}

# A data frame: each numeric column computed, the others kept.
on_frame <- function(x, kind, length, smooth, gaps, seed, empty, keep_names, call) {
  if (!isTRUE(keep_names) && !isFALSE(keep_names)) fail("'keep_names' must be TRUE or FALSE", call)
  series <- vapply(x, is_series, logical(1))
  if (!any(series)) fail("'x' is a data frame without numeric columns", call)
  labels <- if (.row_names_info(x) > 0L) row.names(x) else NULL
  suffixes <- if (kind == 2L) c("avg_vel", "avg_acc") else c("avg_vel", "avg_acc")[kind + 1L]
  result <- function(i) {
    .Call(C_zarn_r_batch, x[[i]], kind, length, smooth, gaps, seed, empty, TRUE, call,
          list(labels, sprintf(" of column '%s'", names(x)[i])))
  }
  named <- function(name) if (sum(series) == 1L) suffixes else paste0(name, ".", suffixes)
  if (kind != 2L) {
    for (i in which(series)) {
      x[[i]] <- result(i)
      if (!keep_names) names(x)[i] <- named(names(x)[i])
    }
    return(x)
  }
  columns <- list()
  for (i in seq_along(x)) {
    if (series[i]) {
      both <- result(i)
      columns <- c(columns, stats::setNames(list(both[, 1L], both[, 2L]), named(names(x)[i])))
    } else {
      columns <- c(columns, unclass(x)[i])
    }
  }
  structure(columns, names = names(columns), row.names = attr(x, "row.names"), class = class(x))
}
