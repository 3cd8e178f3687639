#' Velocity and acceleration one bar at a time
#'
#' A stream takes the bars of a series as they come and returns, for each,
#' the value that [avg_vel()] or [avg_acc()] gives that bar of the whole
#' series fed so far, with the same bits. It keeps the last `length + 1`
#' values (and, for the acceleration, the last `length + 1` smoothed
#' velocities), so each bar costs time and memory in proportion to
#' `length`.
#'
#' A stream is an environment with these functions:
#' * `update(x)`: feeds the values of `x` (a numeric vector, or one column
#'   of a matrix, `zoo` or `xts` object), oldest first, and returns their
#'   results as a plain numeric vector. An `NA` or `NaN` is a gap: with
#'   `gaps = "skip"` its result is `empty` and the stream stays as it was;
#'   with `"propagate"` it is fed on; with `"error"` the call fails (class
#'   `zarn_gap_error`) before any value of `x` enters.
#' * `bars()`: how many bars have entered (gaps skipped do not count).
#' * `reset()`: back to the state before the first bar.
#'
#' A stream lives in the session that made it: one saved and loaded again
#' (or sent to another process) has lost its state, and using it is an
#' error.
#'
#' @inheritParams avg_vel
#' @param gaps what an `NA` or `NaN` given to `update()` is: `"skip"` (the
#'   default), `"propagate"` or `"error"`, as in [avg_vel()]; see Details.
#' @param empty what bars without a value get from `update()`: `NA` (the
#'   default), any number, or `NULL` for the library's own marker.
#' @return A stream, of class `zarn_velocity_stream` or
#'   `zarn_acceleration_stream` (and `zarn_stream`).
#' @seealso [avg_vel()] and [avg_acc()] for whole series.
#' @examples
#' closes <- c(100, 101, 103, 102, 105, 107, 106, 108)
#' s <- velocity_stream(3, 2)
#' live <- vapply(closes, s$update, numeric(1))
#' identical(live, avg_vel(closes, 3, 2))   # TRUE: the batch's bits
#'
#' a <- acceleration_stream(2, 2)
#' a$update(closes[1:5])                    # several bars at once
#' a$update(closes[6:8])
#' a$bars()
#' @export
velocity_stream <- function(length, smooth, gaps = c("skip", "propagate", "error"),
                            seed = c("value", "empty"), empty = NA) {
  call <- sys.call()
  len <- check_length(length, call)
  smooth <- check_smooth(smooth, call)
  gaps <- check_choice(gaps, "gaps", gap_policies, call)
  seed <- check_choice(seed, "seed", seeds, call)
  new_stream("velocity", len, smooth, gaps, seed, check_empty(empty, call))
}

#' @rdname velocity_stream
#' @export
acceleration_stream <- function(length, smooth, gaps = c("skip", "propagate", "error"),
                                empty = NA) {
  call <- sys.call()
  len <- check_length(length, call)
  smooth <- check_smooth(smooth, call)
  gaps <- check_choice(gaps, "gaps", gap_policies, call)
  new_stream("acceleration", len, smooth, gaps, "value", check_empty(empty, call))
}

new_stream <- function(kind, len, smooth, gaps, seed, empty) {
  pointer <- .Call(C_zarn_stream_new, kind == "acceleration", len, smooth, gaps == "skip",
                   seed == "empty")
  self <- new.env(parent = emptyenv())
  self$kind <- kind
  self$length <- len
  self$smooth <- smooth
  self$gaps <- gaps
  if (kind == "velocity") self$seed <- seed
  self$update <- function(x) {
    call <- sys.call()
    if (!is_series(x) || NCOL(x) != 1L)
      fail("'x' must be numeric values: a vector, or a single column", call)
    if (gaps == "error" && anyNA(x)) {
      at <- which(is.na(unclass(x)))[1L]
      bar <- .Call(C_zarn_stream_bars, pointer) + at
      stop(gap_error(bar, sprintf("bar %.0f of the stream (value %d of 'x')", bar, at), call))
    }
    .Call(C_zarn_stream_update, pointer, x, empty)
  }
  self$bars <- function() .Call(C_zarn_stream_bars, pointer)
  self$reset <- function() invisible(.Call(C_zarn_stream_reset, pointer))
  lockEnvironment(self, bindings = TRUE)
  class(self) <- c(paste0("zarn_", kind, "_stream"), "zarn_stream")
  self
}

#' @export
print.zarn_stream <- function(x, ...) {
  seed <- if (is.null(x$seed)) "" else sprintf(", seed \"%s\"", x$seed)
  cat(sprintf("<zarn %s stream: length %d, smooth %d, gaps \"%s\"%s; %.0f bars>\n",
              x$kind, x$length, x$smooth, x$gaps, seed, x$bars()))
  invisible(x)
}
