# Time of the R package's calls, against the C call and two peers: the
# small Rcpp loop an R user would write (bench/r/peers.cpp) and plain
# vectorised R. From the top of a checkout, after the default build (for
# the C call's libzarn.so) and the package's install:
#   cmake --preset default && cmake --build --preset default
#   scripts/install-r-package
#   Rscript bench/r/avg_vel.R
# Each figure is the best of 5 runs of a loop (the time of the loop over
# its runs); the C call's is the best of its single calls.
library(zarn)
args <- commandArgs(trailingOnly = TRUE)
library_file <- if (length(args)) args[1] else "build/default/src/libzarn.so"
suppressMessages(Rcpp::sourceCpp("bench/r/peers.cpp"))

per_run <- function(f, runs_per_loop) {
  best <- Inf
  for (i in 1:5) {
    start <- now_seconds()
    for (j in seq_len(runs_per_loop)) f()
    best <- min(best, (now_seconds() - start) / runs_per_loop)
  }
  best
}
report <- function(what, seconds, unit = "ms", scale = 1e3, against = NULL, of = "the C call") {
  ratio <- if (is.null(against)) "" else sprintf("  (%.2fx %s)", seconds / against, of)
  cat(sprintf("%-56s %9.3f %s%s\n", what, seconds * scale, unit, ratio))
}

# The velocity in plain vectorised R, in doubles: the mean slope as a sum
# of shifted differences, the smoothing by stats::filter.
r_avg_vel <- function(x, length, smooth) {
  n <- base::length(x)
  bars <- (length + 1):n
  s <- numeric(base::length(bars))
  for (k in 1:length) s <- s + (x[bars] - x[bars - k]) / k
  s <- s / length
  alpha <- 2 / (smooth + 1)
  e <- stats::filter(alpha * s[-1], 1 - alpha, method = "recursive", init = s[1])
  c(rep(NA, length), s[1], as.vector(e) * 200 / length)
}

set.seed(1)
x <- 1000 + cumsum(rnorm(1e6))
hundred <- x[1:100]
stopifnot(identical(rcpp_avg_vel(x[1:1e4], 14, 3), avg_vel(x[1:1e4], 14, 3)),
          isTRUE(all.equal(r_avg_vel(x[1:1e4], 14, 3), avg_vel(x[1:1e4], 14, 3), tolerance = 1e-4)))

c_vel <- c_call_seconds(library_file, "Zarn_Avg_Vel", x, 14, 3, 50)
c_acc <- c_call_seconds(library_file, "Zarn_Avg_Acc", x, 14, 3, 50)
c_100 <- c_call_seconds(library_file, "Zarn_Avg_Vel", hundred, 14, 3, 2e4)
report("C call Zarn_Avg_Vel, 10^6 floats (Length 14, Smooth 3)", c_vel)
vel_seconds <- per_run(function() avg_vel(x, 14, 3), 20)
report("avg_vel, a vector of 10^6 doubles", vel_seconds, against = c_vel)
# What any R function returning 10^6 new doubles pays before computing:
# numeric() is R's cheapest fresh vector (its pages faulted in, zeroed).
fresh <- per_run(function() numeric(1e6), 20)
report("  numeric(10^6), a fresh vector and nothing else", fresh, against = c_vel)
report("  avg_vel against the C call plus that fresh vector", vel_seconds, against = c_vel + fresh,
       of = "their sum")
report("  Rcpp loop", per_run(function() rcpp_avg_vel(x, 14, 3), 5), against = c_vel)
report("  vectorised R", per_run(function() r_avg_vel(x, 14, 3), 3), against = c_vel)
report("C call Zarn_Avg_Acc, 10^6 floats", c_acc)
report("avg_acc, a vector of 10^6 doubles", per_run(function() avg_acc(x, 14, 3), 20), against = c_acc)
report("avg_vel_acc, a vector of 10^6 doubles (both)", per_run(function() avg_vel_acc(x, 14, 3), 20),
       against = c_vel + c_acc)
gappy <- x
gappy[seq(1, length(x), by = 100)] <- NA
report("avg_vel, 10^6 doubles with 1% gaps (skip)", per_run(function() avg_vel(gappy, 14, 3), 20))
m <- matrix(x, ncol = 100)
report("avg_vel, a 10^4 x 100 matrix", per_run(function() avg_vel(m, 14, 3), 20))
series <- xts::xts(x, order.by = as.POSIXct("2000-01-01", tz = "UTC") + seq_along(x))
report("avg_vel, an xts object of 10^6 bars", per_run(function() avg_vel(series, 14, 3), 20))
report("C call Zarn_Avg_Vel, 100 floats", c_100, "us", 1e6)
report("avg_vel, 100 bars (the cost of a call)", per_run(function() avg_vel(hundred, 14, 3), 2e4),
       "us", 1e6, against = c_100)
report("  Rcpp loop", per_run(function() rcpp_avg_vel(hundred, 14, 3), 2e4), "us", 1e6)
report("  vectorised R", per_run(function() r_avg_vel(hundred, 14, 3), 2e3), "us", 1e6)
s <- velocity_stream(14, 3)
bars <- x[1:1e4]
report("velocity_stream, one update() call per bar",
       per_run(function() for (v in bars) s$update(v), 5) / length(bars), "us", 1e6)
report("velocity_stream, one preview() call",
       per_run(function() for (v in bars) s$preview(v), 5) / length(bars), "us", 1e6)
report("velocity_stream, 10^6 bars in one update()",
       per_run(function() s$update(x), 3) / length(x), "us", 1e6)
