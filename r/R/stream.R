#' Velocity and acceleration one bar at a time
#'
#' A stream takes the bars of a series as they come and returns, for each,
#' the value that [avg_vel()] or [avg_acc()] gives that bar of the whole
#' series fed so far, with the same bits. The streams are the zarn engine's:
#' one keeps the last `length + 1` values (and, for the acceleration, the
#' last `length + 1` smoothed velocities), in memory that grows as bars
#' come, so a stream of a long look-back costs only the bars it has seen.
#'
#' A stream is an environment with these functions:
#' * `update(x)`: feeds the values of `x` (a numeric vector, or one column
#'   of a matrix, `ts`, `zoo` or `xts` object), oldest first, and returns
#'   their results in an object like `x` (its index, class and names; a
#'   column is named `avg_vel` or `avg_acc`). An `NA` or `NaN` is a gap:
#'   with `gaps = "skip"` its result is `empty` and the stream stays as it
#'   was; with `"propagate"` it is fed on; with `"error"` the call fails
#'   (class `zarn_gap_error`) before any value of `x` enters.
#' * `preview(x)`: the value the stream would give if its next bar closed at
#'   `x`, without feeding it (for a live chart's forming bar); for several
#'   values, each one's as the next bar. The stream is unchanged.
#' * `bars()`: how many bars have entered (gaps skipped do not count).
#' * `reset()`: back to the state before the first bar.
#' * `save()`: the stream's state as a raw vector, the engine's versioned
#'   bytes, which [load_stream()] (or any zarn binding, on any platform)
#'   makes a stream of again. A raw vector goes through [saveRDS()],
#'   [serialize()] or a database as it is.
#' * `copy()`: an independent stream in the same state (a stream is an
#'   environment: `t <- s` is the same stream under a second name).
#'
#' A stream lives in the session that made it. One saved with [saveRDS()]
#' or sent to another process as it is has lost its state, and using it is
#' an error: send `s$save()` and [load_stream()] it there. R runs a
#' session's code on one thread; a forked worker (`parallel::mclapply()`)
#' works on its own copy of a stream, whose updates never reach the
#' parent's. A stream used by two threads at once (only C code can try) is
#' refused by the engine with an error of class `zarn_busy_error`, never
#' corrupted.
#'
#' @inheritParams avg_vel
#' @param gaps what an `NA` or `NaN` given to `update()` is: `"skip"` (the
#'   default), `"propagate"` or `"error"`, as in [avg_vel()]; see Details.
#' @param empty what bars without a value get from `update()` and
#'   `preview()`: `NA` (the default), any number, or `NULL` for the
#'   library's own marker.
#' @return A stream, of class `zarn_velocity_stream` or
#'   `zarn_acceleration_stream` (and `zarn_stream`).
#' @seealso [avg_vel()] and [avg_acc()] for whole series; [load_stream()].
#' @examples
#' closes <- c(100, 101, 103, 102, 105, 107, 106, 108)
#' s <- velocity_stream(3, 2)
#' live <- vapply(closes, s$update, numeric(1))
#' identical(live, avg_vel(closes, 3, 2))   # TRUE: the batch's bits
#' s$preview(109)                           # if the next bar closed at 109
#'
#' a <- acceleration_stream(2, 2)
#' a$update(closes[1:5])                    # several bars at once
#' state <- a$save()                        # a raw vector
#' b <- load_stream(state)
#' identical(a$update(closes[6:8]), b$update(closes[6:8]))   # TRUE
#' a$bars()
#' @export
velocity_stream <- function(length, smooth, gaps = c("skip", "propagate", "error"),
                            seed = c("value", "empty"), empty = NA) {
  pointer <- .Call(C_zarn_r_stream_new, 0L, length, smooth, gaps, seed, empty, sys.call())
  new_stream(pointer)
}

#' @rdname velocity_stream
#' @export
acceleration_stream <- function(length, smooth, gaps = c("skip", "propagate", "error"),
                                empty = NA) {
  pointer <- .Call(C_zarn_r_stream_new, 1L, length, smooth, gaps, "value", empty, sys.call())
  new_stream(pointer)
}

#' A stream from its saved state
#'
#' `load_stream(state)` makes a stream of the bytes a stream's `save()` gave
#' (in this session or another, on any platform, from any zarn binding):
#' the same kind, settings and state, so that it goes on as the saved one
#' would have.
#'
#' Bytes that are not a saved state (truncated, altered, of another
#' format) are an error of class `zarn_state_error`, as is a state of a
#' newer format than this package reads.
#'
#' @param state a raw vector, from a stream's `save()`.
#' @param empty what bars without a value get from the new stream: `NA`
#'   (the default), any number, or `NULL` for the saved stream's own `empty`
#'   value as it is (the library's marker for a state saved so by another
#'   binding). A bar has no value where the engine gives the saved stream's
#'   `empty`; a state saved with NaN as its `empty` makes every NaN such a
#'   bar.
#' @return A stream, as [velocity_stream()] makes.
#' @examples
#' s <- velocity_stream(3, 2)
#' s$update(c(100, 101, 103, 102, 105))
#' file <- tempfile(fileext = ".rds")
#' saveRDS(s$save(), file)
#' t <- load_stream(readRDS(file))
#' identical(t$update(107), s$update(107))   # TRUE
#' @export
load_stream <- function(state, empty = NA) {
  pointer <- .Call(C_zarn_r_stream_load, state, empty, sys.call())
  new_stream(pointer)
}

new_stream <- function(pointer) {
  info <- .Call(C_zarn_r_stream_info, pointer)
  self <- new.env(parent = emptyenv())
  self$kind <- info$kind
  self$length <- info$length
  self$smooth <- info$smooth
  self$gaps <- info$gaps
  if (info$kind == "velocity") self$seed <- info$seed
  self$update <- function(x) .Call(C_zarn_r_stream_update, pointer, x, sys.call())
  self$preview <- function(x) .Call(C_zarn_r_stream_preview, pointer, x, sys.call())
  self$bars <- function() .Call(C_zarn_r_stream_info, pointer)$taken
  self$reset <- function() invisible(.Call(C_zarn_r_stream_reset, pointer))
  self$save <- function() .Call(C_zarn_r_stream_save, pointer)
  self$copy <- function() new_stream(.Call(C_zarn_r_stream_copy, pointer))
  lockEnvironment(self, bindings = TRUE)
  class(self) <- c(paste0("zarn_", info$kind, "_stream"), "zarn_stream")
  self
}

#' @export
print.zarn_stream <- function(x, ...) {
  seed <- if (is.null(x$seed)) "" else sprintf(", seed \"%s\"", x$seed)
  cat(sprintf("<zarn %s stream: length %d, smooth %d, gaps \"%s\"%s; %.0f bars>\n",
              x$kind, x$length, x$smooth, x$gaps, seed, x$bars()))
  invisible(x)
}
