# Time of the R package's calls, per call or per bar, after
# scripts/install-r-package:  Rscript bench/r/avg_vel.R
# Each figure is the best of 5 runs of a loop long enough for the clock.
library(zarn)

per_run <- function(f, runs_per_loop) {
  best <- Inf
  for (i in 1:5) {
    elapsed <- system.time(for (j in seq_len(runs_per_loop)) f())[["elapsed"]]
    best <- min(best, elapsed / runs_per_loop)
  }
  best
}
report <- function(what, seconds, unit = "ms", scale = 1e3) {
  cat(sprintf("%-52s %8.3f %s\n", what, seconds * scale, unit))
}

set.seed(1)
x <- 1000 + cumsum(rnorm(1e6))
report("avg_vel, a vector of 10^6 doubles", per_run(function() avg_vel(x, 14, 3), 20))
report("avg_acc, a vector of 10^6 doubles", per_run(function() avg_acc(x, 14, 3), 20))
gappy <- x
gappy[seq(1, length(x), by = 100)] <- NA
report("avg_vel, 10^6 doubles with 1% gaps (skip)", per_run(function() avg_vel(gappy, 14, 3), 20))
m <- matrix(x, ncol = 100)
report("avg_vel, a 10^4 x 100 matrix", per_run(function() avg_vel(m, 14, 3), 20))
if (requireNamespace("xts", quietly = TRUE)) {
  series <- xts::xts(x, order.by = as.POSIXct("2000-01-01", tz = "UTC") + seq_along(x))
  report("avg_vel, an xts object of 10^6 bars", per_run(function() avg_vel(series, 14, 3), 20))
}
report("avg_vel, 100 bars (the cost of a call)", per_run(function() avg_vel(x[1:100], 14, 3), 2e4),
       "us", 1e6)
s <- velocity_stream(14, 3)
bars <- x[1:1e4]
report("velocity_stream, one update() call per bar",
       per_run(function() for (v in bars) s$update(v), 5) / length(bars), "us", 1e6)
report("velocity_stream, 10^6 bars in one update()",
       per_run(function() s$update(x), 3) / length(x), "us", 1e6)
