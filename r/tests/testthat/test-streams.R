# Streams against the batch functions, bit for bit.

feed <- function(stream, x, chunk) {
  unlist(lapply(split(x, ceiling(seq_along(x) / chunk)), stream$update), use.names = FALSE)
}

test_that("streams give the batch's bits on the S&P 500 closes", {
  closes <- sp500_closes()
  for (case in list(c(1, 1, 1), c(3, 2, 5105), c(14, 3, 97), c(50, 30, 1000))) {
    len <- case[1]; smooth <- case[2]; chunk <- case[3]
    info <- sprintf("length %d, smooth %d", len, smooth)
    expect_identical(feed(velocity_stream(len, smooth), closes, chunk),
                     avg_vel(closes, len, smooth), info = info)
    expect_identical(feed(acceleration_stream(len, smooth), closes, chunk),
                     avg_acc(closes, len, smooth), info = info)
  }
  expect_identical(feed(velocity_stream(5, 3, seed = "empty", empty = NULL), closes, 1),
                   avg_vel(closes, 5, 3, seed = "empty", empty = NULL))
})

test_that("streams treat gaps as the batch does", {
  x <- c(NA, 10, 11, NaN, 13, 12, NA, 15, 16, 18, 17, 19, 21, 20, 23, 22)
  for (gaps in c("skip", "propagate")) {
    v <- velocity_stream(2, 3, gaps = gaps)
    a <- acceleration_stream(2, 3, gaps = gaps)
    expect_identical(v$update(x), avg_vel(x, 2, 3, gaps = gaps), info = gaps)
    expect_identical(vapply(x, a$update, numeric(1)), avg_acc(x, 2, 3, gaps = gaps),
                     info = gaps)
  }
  s <- velocity_stream(2, 3, gaps = "skip")
  s$update(x)
  expect_identical(s$bars(), 13)
})

test_that("a gap under gaps = 'error' is refused before any value enters", {
  s <- acceleration_stream(1, 1, gaps = "error")
  s$update(c(1, 2))
  e <- tryCatch(s$update(c(3, 4, NA, 6)), error = identity)
  expect_s3_class(e, "zarn_gap_error")
  expect_match(conditionMessage(e), "bar 5 of the stream (value 3 of 'x')", fixed = TRUE)
  expect_identical(s$bars(), 2)
  expect_identical(s$update(c(3, 4, 5, 6)), avg_acc(1:6, 1, 1)[3:6])
})

test_that("reset starts again; a stream does not survive serialization", {
  x <- c(5, 7, 6, 9, 8, 10, 12, 11)
  s <- velocity_stream(2, 2)
  first <- s$update(x)
  s$reset()
  expect_identical(s$bars(), 0)
  expect_identical(s$update(x), first)
  early <- velocity_stream(5, 2)
  early$update(1:3)
  early$reset()
  expect_identical(early$update(x), avg_vel(x, 5, 2))
  expect_output(print(s), "velocity stream: length 2, smooth 2, gaps \"skip\", seed \"value\"; 8 bars")
  loaded <- unserialize(serialize(s, NULL))
  expect_error(loaded$update(1), "no longer exists")
  expect_error(s$length <- 3)
})

test_that("a stream of the longest look-back costs only the bars fed", {
  s <- acceleration_stream(2^30 - 1, 1)
  expect_identical(s$update(1:1000), rep(NA_real_, 1000))
  expect_identical(s$bars(), 1000)
})
