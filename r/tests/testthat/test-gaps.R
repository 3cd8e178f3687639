# NA and NaN inputs under the three gap policies.

prices <- c(NA, NA, 10, 11, NaN, 13, 12, NA, 15, 16, 18, 17, 19, 21, 20)
gap <- is.na(prices)

test_that("skip computes over the bars with a value and puts each result back", {
  calls <- list(
    velocity = function(x, ...) avg_vel(x, 2, 3, ...),
    seed_empty = function(x, ...) avg_vel(x, 2, 3, seed = "empty", ...),
    acceleration = function(x, ...) avg_acc(x, 2, 3, ...))
  for (name in names(calls)) {
    f <- calls[[name]]
    r <- f(prices)
    expect_identical(r[!gap], f(prices[!gap]), info = name)
    expect_identical(r[gap], rep(NA_real_, sum(gap)), info = name)
    expect_identical(f(prices, empty = 0)[gap], rep(0, sum(gap)), info = name)
  }
  # An integer NA is a gap too.
  expect_identical(avg_vel(c(NA, 1:8), 2, 3), c(NA, avg_vel(1:8, 2, 3)))
})

test_that("each column of a matrix or xts object has its own gaps", {
  late <- cbind(early = 1:12 * 1.5, late = c(rep(NA, 5), 7:1 * 2))
  r <- avg_acc(late, 2, 2, keep_names = TRUE)
  expect_identical(r[, "early"], avg_acc(late[, "early"], 2, 2))
  expect_identical(r[6:12, "late"], avg_acc(7:1 * 2, 2, 2))
  expect_true(all(is.na(r[1:5, "late"])))
  skip_if_not_installed("xts")
  x <- xts::xts(late, order.by = as.Date("2024-01-01") + 0:11)
  expect_identical(as.vector(avg_acc(x, 2, 2)), as.vector(r))
  expect_identical(as.vector(avg_vel_acc(x, 2, 2)[, c(2, 4)]), as.vector(r))
})

test_that("propagate passes gaps to the library as numbers", {
  r <- avg_vel(prices[3:15], 2, 3, gaps = "propagate")
  # Bars before the NaN as without it; from it on, the smoothing carries NaN.
  expect_identical(r[1:2], avg_vel(prices[3:4], 2, 3, gaps = "propagate"))
  expect_true(all(is.nan(r[3:13])))
  a <- avg_acc(c(1:6, NA, 8:12), 1, 1, gaps = "propagate")
  expect_identical(a[1:6], avg_acc(1:6, 1, 1))
  expect_true(all(is.nan(a[7:12])))
})

test_that("error names the first gap by bar, index and column", {
  expect_error(avg_vel(prices, 2, 3, gaps = "error"), "at bar 1;", class = "zarn_gap_error")
  e <- tryCatch(avg_acc(c(1, 2, NaN), 1, 1, gaps = "error"), error = identity)
  expect_s3_class(e, "zarn_gap_error")
  expect_identical(e$bar, 3)
  m <- cbind(a = 1:4, b = c(1, 2, NA, 4))
  expect_error(avg_vel(m, 1, 1, gaps = "error"), "at bar 3 of column 'b'")
  expect_error(avg_vel(unname(m), 1, 1, gaps = "error"), "at bar 3 of column 2")
  expect_error(avg_vel(data.frame(p = c(1, NA)), 1, 1, gaps = "error"),
               "at bar 2 of column 'p'")
  expect_error(avg_vel(c(a = 1, b = NA), 1, 1, gaps = "error"), "at bar 2 \\('b'\\)")
  skip_if_not_installed("xts")
  x <- xts::xts(m, order.by = as.Date("2024-01-01") + 0:3)
  expect_error(avg_vel(x, 1, 1, gaps = "error"), "at bar 3 \\(2024-01-03\\) of column 'b'")
  expect_error(avg_vel_acc(x, 1, 1, gaps = "error"), "at bar 3 \\(2024-01-03\\) of column 'b'")
})

test_that("without gaps every policy gives the same bits", {
  x <- prices[!gap]
  for (gaps in c("skip", "propagate", "error")) {
    expect_identical(avg_vel(x, 3, 2, gaps = gaps), avg_vel(x, 3, 2), info = gaps)
    expect_identical(avg_acc(x, 3, 2, gaps = gaps), avg_acc(x, 3, 2), info = gaps)
  }
})
